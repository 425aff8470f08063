// One running window per user: the forwarded message, the private folder, the lock, a forward
// within this process, a stray client, and two real launches of the program.
#include "desktop/SingleInstance.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "ChildProcess.h"
#include "MemoryApiTokenKeyring.h"
#include "PrivateBus.h"
#include "TempDir.h"
#include "model/Prefs.h"
#include "platform/EngineInfo.h"
#include "platform/UserDefaults.h"

namespace marlox::zidodev {
namespace {

namespace fs = std::filesystem;
using State = InstanceMessage::Decoded::State;

// Links and files as launches are given them: spaces, escapes, non-Latin text, a line break,
// bytes that are not UTF-8, and nothing at all.
const std::vector<std::string> awkward{
    "marlox-offload://source?path=/media/u/A001%20B&label=Day%201",
    "file:///media/u/Card%20A/A001.mhl",
    "marlox-offload://set?naming=日本語 · ✓",
    std::string("file:///tmp/line\nbreak/ascmhl_chain.xml"),
    std::string("marlox-offload://x\xff\xfe\0end", 20),
    "",
};

TEST(InstanceMessage, CarriesEveryItemByteForByte) {
    for (const auto& items : {awkward, std::vector<std::string>{}, std::vector<std::string>{"one"}}) {
        const auto message = InstanceMessage::encode(items);
        ASSERT_TRUE(message);
        EXPECT_EQ(InstanceMessage::decode(*message), (InstanceMessage::Decoded{State::complete, items}));
    }
}

TEST(InstanceMessage, EveryPrefixIsIncompleteAndExtraBytesAreRefused) {
    const auto message = *InstanceMessage::encode(awkward);
    for (std::size_t n = 0; n < message.size(); ++n)
        ASSERT_EQ(InstanceMessage::decode(std::string_view(message).substr(0, n)).state, State::incomplete) << n;
    EXPECT_EQ(InstanceMessage::decode(message + "x").state, State::refused);
}

TEST(InstanceMessage, RefusesWhatNoLaunchOfOursSends) {
    const std::string header(InstanceMessage::header);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"an HTTP request", "GET / HTTP/1.1\r\n\r\n"},
        {"another version", "marlox-zidodev forward 2\n"},
        {"too many items", header + std::string("\x00\x00\x01\x01", 4)},
        {"an item over its bound", header + std::string("\x00\x00\x00\x01\x00\x01\x00\x01", 8)},
        {"a huge count", header + std::string("\xff\xff\xff\xff", 4)},
        {"over the whole bound", header + std::string(InstanceMessage::maxBytes, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(InstanceMessage::decode(c.bytes).state, State::refused) << c.name;
    EXPECT_FALSE(InstanceMessage::encode(std::vector<std::string>(InstanceMessage::maxItems + 1, "x")));
    EXPECT_FALSE(InstanceMessage::encode({std::string(InstanceMessage::maxItemBytes + 1, 'x')}));
}

mode_t modeOf(const fs::path& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mode & 0777;
}

TEST(SingleInstance, ThePrivateFolderIsMadeOrNarrowedToTheUserAlone) {
    test::TempDir dir;
    EXPECT_EQ(SingleInstance::preparePrivateFolder(dir / "fresh"), std::nullopt);
    EXPECT_EQ(modeOf(dir / "fresh"), 0700u);
    fs::create_directory(dir / "wide");
    ::chmod((dir / "wide").c_str(), 0755);
    EXPECT_EQ(SingleInstance::preparePrivateFolder(dir / "wide"), std::nullopt);
    EXPECT_EQ(modeOf(dir / "wide"), 0700u);
}

TEST(SingleInstance, RefusesAFolderThatIsNotPlainlyOurs) {
    test::TempDir dir;
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "link");
    const auto link = SingleInstance::preparePrivateFolder(dir / "link");
    ASSERT_TRUE(link);
    EXPECT_NE(link->find("is a symbolic link"), std::string::npos) << *link;
    dir.write("file", "x");
    const auto file = SingleInstance::preparePrivateFolder(dir / "file");
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("is not a folder"), std::string::npos) << *file;
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
    fs::create_directory(dir / "theirs");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    const auto theirs = SingleInstance::preparePrivateFolder(dir / "theirs");
    ASSERT_TRUE(theirs);
    EXPECT_NE(theirs->find("belongs to another user"), std::string::npos) << *theirs;
}

TEST(SingleInstance, TheFirstClaimHoldsTheLockUntilItEnds) {
    test::TempDir dir;
    const fs::path folder = dir / "marlox-zidodev";
    {
        SingleInstance first(folder);
        EXPECT_EQ(first.claim().claim, SingleInstance::Claim::first);
        SingleInstance second(folder);
        EXPECT_EQ(second.claim().claim, SingleInstance::Claim::another);
    }
    SingleInstance later(folder);
    EXPECT_EQ(later.claim().claim, SingleInstance::Claim::first);
}

TEST(SingleInstance, ALaterLaunchHandsItsItemsToTheFirstExactly) {
    test::TempDir dir;
    const fs::path folder = dir / "marlox-zidodev";
    SingleInstance first(folder);
    ASSERT_EQ(first.claim().claim, SingleInstance::Claim::first);
    std::vector<std::vector<std::string>> received;
    ASSERT_EQ(first.listen([&](const std::vector<std::string>& items) { received.push_back(items); }), std::nullopt);

    for (const auto& items : {awkward, std::vector<std::string>{}}) {
        SingleInstance later(folder);
        ASSERT_EQ(later.claim().claim, SingleInstance::Claim::another);
        std::optional<std::string> problem = "not run";
        std::atomic<bool> finished = false;
        std::thread launch([&] {
            problem = later.forward(items);
            finished = true;
        });
        const std::size_t before = received.size();
        const bool arrived = test::pumpUntil([&] { return finished && received.size() > before; });
        launch.join();
        ASSERT_TRUE(arrived);
        EXPECT_EQ(problem, std::nullopt);
        EXPECT_EQ(received.back(), items);
    }
}

TEST(SingleInstance, AStrayClientGetsNoReceiptAndDeliversNothing) {
    test::TempDir dir;
    const fs::path folder = dir / "marlox-zidodev";
    SingleInstance first(folder);
    ASSERT_EQ(first.claim().claim, SingleInstance::Claim::first);
    int deliveries = 0;
    ASSERT_EQ(first.listen([&](const std::vector<std::string>&) { ++deliveries; }), std::nullopt);

    const std::string path = (folder / SingleInstance::socketName).string();
    std::string answer = "not run";
    std::atomic<bool> finished = false;
    std::thread stray([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            finished = true;
            return;
        }
        const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        answer.clear();
        char chunk[64];
        ssize_t got;
        while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, static_cast<std::size_t>(got));
        ::close(fd);
        finished = true;
    });
    const bool closed = test::pumpUntil([&] { return finished.load(); });
    stray.join();
    ASSERT_TRUE(closed);
    EXPECT_EQ(answer, "");
    EXPECT_EQ(deliveries, 0);
}

TEST(SingleInstance, ALockHolderThatDoesNotListenIsAClearFailure) {
    test::TempDir dir;
    const fs::path folder = dir / "marlox-zidodev";
    SingleInstance first(folder);
    ASSERT_EQ(first.claim().claim, SingleInstance::Claim::first);
    SingleInstance later(folder);
    const auto problem = later.forward({"marlox-offload://open"}, 300);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("the running window did not answer on"), std::string::npos) << *problem;
}

// Two launches of the program itself, each as the desktop would start it.
TEST(SingleInstanceProcess, ASecondLaunchHandsItsLinkToTheRunningWindowAndExitsZero) {
    test::TempDir home;
    const fs::path config = home / "config", data = home / "data", runtime = home / "runtime";
    fs::create_directories(config / "marlox-zidodev");
    fs::create_directories(data);
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    {
        // The agreement is accepted, so links reach the model at once.
        UserDefaults defaults(config / "marlox-zidodev" / "defaults.json");
        test::MemoryApiTokenKeyring keyring;
        Prefs prefs(false, defaults, &keyring);
        prefs.update([](OrganizePrefs& p) { p.acceptedAgreementVersion = std::string(AgreementVersion::shipped); });
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : std::vector<std::pair<QString, fs::path>>{{"HOME", home.path()},
                                                                               {"XDG_CONFIG_HOME", config},
                                                                               {"XDG_DATA_HOME", data},
                                                                               {"XDG_CACHE_HOME", home / "cache"},
                                                                               {"XDG_RUNTIME_DIR", runtime}})
        environment.insert(name, QString::fromStdString(value.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "");
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/marlox-bus");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(MARLOX_APP_EXECUTABLE, {});
    ASSERT_TRUE(first.waitForStarted());
    const fs::path socket = runtime / "marlox-zidodev" / SingleInstance::socketName;
    const bool listening =
        test::pumpUntil([&] { return fs::exists(socket) || first.state() == QProcess::NotRunning; }, 60000);
    ASSERT_TRUE(listening && first.state() == QProcess::Running) << first.readAllStandardError().toStdString();
    EXPECT_EQ(modeOf(runtime / "marlox-zidodev"), 0700u);

    // A quit link: the running window's model handles it and ends the process.
    const std::string link = "marlox-offload://quit?from=second%20launch&x=✓";
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(MARLOX_APP_EXECUTABLE, {QString::fromStdString(link)});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    const bool ended = first.waitForFinished(60000);
    if (!ended) first.kill(), first.waitForFinished();
    ASSERT_TRUE(ended) << "the link did not reach the running window";
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    // The automation log of the running window names the link as the second launch was given it.
    std::string log;
    for (const auto& entry : fs::recursive_directory_iterator(data))
        if (entry.path().filename() == "api-log.jsonl") log = test::readFile(entry.path());
    EXPECT_NE(log.find("quit?from=second%20launch"), std::string::npos) << log;
}

}  // namespace
}  // namespace marlox::zidodev
