#include "model/ServeAPIMode.h"

#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "FreeLoopbackPort.h"
#include "TempDir.h"

namespace marlox::zidodev {
namespace {

using From = ServeAPIArguments::TokenFrom;

TEST(ServeAPIArguments, PortsReadAsDecimal0To65535) {
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases{
        {"8765", 8765}, {"+8765", 8765}, {"0", 0},      {"-0", 0},         {"65535", 65535}, {"00080", 80},
        {"65536", {}},  {"-1", {}},      {"x", {}},     {"", {}},          {"+", {}},        {"87 65", {}},
        {"8765x", {}},  {"0x10", {}},    {"++1", {}},   {"99999999999", {}}, {" 8765", {}}};
    for (const auto& [text, port] : cases) EXPECT_EQ(parseServeAPIPort(text), port) << '"' << text << '"';
}

TEST(ServeAPIArguments, TokenComesFromTheArgumentStandardInputOrEnvironment) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> environment;
        std::optional<ServeAPIArguments> expected;
    };
    const std::vector<Case> cases{
        {{"8765", "abc"}, std::nullopt, ServeAPIArguments{8765, From::argument, "abc"}},
        {{"8765", "abc", "ignored"}, "env", ServeAPIArguments{8765, From::argument, "abc"}},
        {{"8765", "-"}, "env", ServeAPIArguments{8765, From::standardInput, ""}},
        {{"8765"}, "env", ServeAPIArguments{8765, From::environment, "env"}},
        {{"8765"}, std::nullopt, std::nullopt},
        {{"8765"}, "", std::nullopt},
        {{"8765", ""}, "env", std::nullopt},
        {{"x", "abc"}, std::nullopt, std::nullopt},
        {{"65536", "abc"}, std::nullopt, std::nullopt},
        {{}, "env", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseServeAPIArguments(c.arguments, c.environment), c.expected) << fmt::format("{}", fmt::join(c.arguments, " "));
}

TEST(ServeAPIArguments, TokenLineIsTheFirstLineTrimmed) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"abc\n", "abc"}, {"abc\r\nsecond\n", "abc"}, {"  abc \t\n", "abc"}, {"abc", "abc"}, {"", ""}, {"\n", ""}};
    for (const auto& [input, token] : cases) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(input.data(), 1, input.size(), file);
        std::rewind(file);
        EXPECT_EQ(readTokenLine(file), token) << input;
        std::fclose(file);
    }
}

const std::string usageLine = "serve-api: usage: --serve-api <port> <token>\n";

TEST(ServeAPIProcess, BadArgumentsPrintTheUsageLineAndExit2) {
    const std::vector<std::vector<std::string>> cases{{"8765"}, {"x", "tok"}, {"65536", "tok"}, {"8765", ""}, {}};
    for (const auto& arguments : cases) {
        std::vector<std::string> argv{MARLOX_APP_EXECUTABLE, "--serve-api"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto run = test::runChild(argv, {{std::string(serveAPITokenVariable), std::nullopt}});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2) << fmt::format("{}", fmt::join(arguments, " "));
        EXPECT_EQ(run.errors, usageLine);
        EXPECT_EQ(run.output, "");
    }
}

// The mode running as a child, its token written to standard input.
class ServingProcess {
public:
    explicit ServingProcess(const std::vector<std::string>& arguments, const std::string& input = {},
                            const std::map<std::string, std::string>& environment = {})
        : process_(argv(arguments), changes(environment)) {
        process_.writeInputAndClose(input);
    }

    // The two ready lines, or what came before the process ended.
    std::string readyLines() {
        while (process_.output().find("dashboard at") == std::string::npos && process_.running()) process_.readFor(200);
        return process_.output();
    }
    std::optional<std::uint16_t> port() {
        std::smatch match;
        const std::string lines = readyLines();
        if (!std::regex_search(lines, match, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+)/"))) return std::nullopt;
        return static_cast<std::uint16_t>(std::stoi(match[1]));
    }
    test::SpawnedChild& process() { return process_; }

private:
    static std::vector<std::string> argv(const std::vector<std::string>& arguments) {
        std::vector<std::string> list{MARLOX_APP_EXECUTABLE, "--serve-api"};
        list.insert(list.end(), arguments.begin(), arguments.end());
        return list;
    }
    static test::EnvironmentChanges changes(const std::map<std::string, std::string>& environment) {
        test::EnvironmentChanges changes{{std::string(serveAPITokenVariable), std::nullopt}};
        for (const auto& [name, value] : environment) changes[name] = value;
        return changes;
    }

    test::SpawnedChild process_;
};

std::string curlStatus(std::uint16_t port, const std::string& authorization) {
    const auto run = test::runChild({"curl", "-s", "--max-time", "20", "-w", "\n%{http_code}", "-H", authorization,
                                     fmt::format("http://127.0.0.1:{}/status", port)});
    return run.output;
}

bool haveCurl() { return test::runChild({"/bin/sh", "-c", "command -v curl"}).exitCode == 0; }

TEST(ServeAPIProcess, PortZeroIsRefusedWithTheServersReasonAndExit2) {
    for (const std::string zero : {"0", "-0", "+0"}) {
        const auto run = test::runChild({MARLOX_APP_EXECUTABLE, "--serve-api", zero, "tok"});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2) << zero;
        EXPECT_EQ(run.errors, "serve-api: invalid port 0: must be 1–65535\n") << zero;
        EXPECT_EQ(run.output, "");
    }
}

TEST(ServeAPIProcess, TokenOnStandardInputServesStatusAndASecondInstanceOnThePortExits2) {
    if (!haveCurl()) GTEST_SKIP() << "curl is needed as the loopback client";
    ServingProcess serving({std::to_string(test::freeLoopbackPort()), "-"}, "s3cret-from-stdin\n");
    const auto port = serving.port();
    ASSERT_TRUE(port.has_value()) << serving.readyLines();
    EXPECT_EQ(serving.readyLines(), serveAPIReadyLines(*port));
    EXPECT_EQ(serving.readyLines().find("s3cret"), std::string::npos);

    const auto answer = curlStatus(*port, "Authorization: Bearer s3cret-from-stdin");
    ASSERT_TRUE(answer.ends_with("\n200")) << answer;
    const auto status = nlohmann::json::parse(answer.substr(0, answer.size() - 4), nullptr, false);
    EXPECT_EQ(status["ok"], true);
    EXPECT_TRUE(status.contains("transfers"));
    EXPECT_TRUE(curlStatus(*port, "Authorization: Bearer s3cret").ends_with("\n401"));

    // The second instance retries for about two seconds, then gives up.
    const auto second = test::runChild({MARLOX_APP_EXECUTABLE, "--serve-api", std::to_string(*port), "other"});
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(second.errors, fmt::format("serve-api: port {} unavailable (Address already in use)\n", *port));
    EXPECT_EQ(second.output, "");
}

TEST(ServeAPIProcess, TokenFromTheEnvironmentAndAPortWithAPlusSign) {
    if (!haveCurl()) GTEST_SKIP() << "curl is needed as the loopback client";
    const auto port = test::freeLoopbackPort();
    ServingProcess serving({"+" + std::to_string(port)}, {}, {{std::string(serveAPITokenVariable), "from-env"}});
    ASSERT_EQ(serving.port(), port) << serving.readyLines();
    EXPECT_TRUE(curlStatus(port, "Authorization: Bearer from-env").ends_with("\n200"));
}

TEST(ServeAPIProcess, QuitCommandIsAnsweredThenEndsTheProcess) {
    if (!haveCurl()) GTEST_SKIP() << "curl is needed as the loopback client";
    ServingProcess serving({std::to_string(test::freeLoopbackPort()), "-"}, "quit-token\n");
    const auto port = serving.port();
    ASSERT_TRUE(port.has_value());
    const auto run = test::runChild({"curl", "-s", "--max-time", "20", "-H", "Authorization: Bearer quit-token",
                                     fmt::format("http://127.0.0.1:{}/command/quit", *port)});
    EXPECT_EQ(run.output, R"({"command":"quit","ok":true,"outcome":"ok"})");
    ASSERT_TRUE(serving.process().waitForEnd(30000));
    EXPECT_FALSE(serving.process().crashed());
    EXPECT_EQ(serving.process().exitCode(), 0);
}

// A command with its JSON body; the answer's body.
std::string curlCommand(std::uint16_t port, const std::string& token, const std::string& name, const std::string& body) {
    return test::runChild({"curl", "-s", "--max-time", "20", "-H", "Authorization: Bearer " + token, "-d", body,
                           fmt::format("http://127.0.0.1:{}/command/{}", port, name)})
        .output;
}

// Every file below `root`, relative and sorted, the folders of the ASC MHL history left out.
std::vector<std::string> filesBelow(const std::filesystem::path& root) {
    std::vector<std::string> files;
    if (!std::filesystem::exists(root)) return files;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        if (it->is_directory() && it->path().filename() == "ascmhl") it.disable_recursion_pending();
        else if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Through the API as a script drives it: resets, selects the card and the drive, queues the card
// and polls /status until its one transfer has ended. The last status document.
nlohmann::json offloadOneCard(std::uint16_t port, const std::string& token, const std::filesystem::path& card,
                              const std::filesystem::path& drive) {
    EXPECT_EQ(curlCommand(port, token, "reset", R"({"type":"all"})"), R"({"command":"reset","ok":true,"outcome":"ok"})");
    EXPECT_NE(curlCommand(port, token, "setSource", nlohmann::json{{"paths", {card.string()}}}.dump()).find(R"("ok":true)"),
              std::string::npos);
    EXPECT_NE(curlCommand(port, token, "setDestination", nlohmann::json{{"path", drive.string()}}.dump())
                  .find(R"("ok":true)"),
              std::string::npos);
    const std::string added = curlCommand(port, token, "addTransfers", "{}");
    EXPECT_NE(added.find("1 transfer queued"), std::string::npos) << added;

    // The copy is small; the server answers between its steps.
    nlohmann::json last = nlohmann::json::object();
    for (int i = 0; i < 600; ++i) {
        const auto answer = curlStatus(port, "Authorization: Bearer " + token);
        const auto status = nlohmann::json::parse(answer.substr(0, answer.rfind('\n')), nullptr, false);
        if (status.is_object() && status.contains("queue")) {
            last = status;
            const auto& queue = status["queue"];
            if (queue.value("done", 0) + queue.value("failed", 0) >= 1) break;
        }
        QThread::msleep(100);
    }
    return last;
}

TEST(ServeAPIProcess, TheUsersSavedSettingsNeverReachItsOffloads) {
    if (!haveCurl()) GTEST_SKIP() << "curl is needed as the loopback client";
    test::TempDir home;
    // Saved settings that would add checksum lists and a classic MHL beside the card and put it
    // in a folder of their own.
    const std::filesystem::path sample = std::filesystem::path(MARLOX_APP_TEST_DATA) / "prefs/new-install.json";
    auto settings = nlohmann::json::parse(test::readFile(sample));
    settings["writeHashFile"] = settings["writeClassicMHL"] = settings["alsoLegacyChecksum"] = true;
    settings["folderFormat"] = "From Settings/{Source Name}";
    const auto defaultsFile = home.write("config/marlox-zidodev/defaults.json",
                                         nlohmann::json{{"organizePrefs.v1", settings.dump()}}.dump());
    const std::string stored = test::readFile(defaultsFile);
    home.write("A001/DCIM/C0001.MP4", std::string(4096, 'x'));
    std::filesystem::create_directories(home / "T7");

    ServingProcess serving({std::to_string(test::freeLoopbackPort()), "-"}, "offload-token\n",
                           {{"XDG_CONFIG_HOME", (home / "config").string()},
                            {"XDG_DATA_HOME", (home / "data").string()},
                            {"XDG_CACHE_HOME", (home / "cache").string()},
                            {"XDG_STATE_HOME", (home / "state").string()}});
    const auto port = serving.port();
    ASSERT_TRUE(port.has_value()) << serving.readyLines();
    const auto status = offloadOneCard(*port, "offload-token", home / "A001", home / "T7");
    const auto queue = status.value("queue", nlohmann::json::object());
    ASSERT_EQ(queue.value("done", 0), 1) << queue.dump();
    // The default settings: the card in a folder of its own name with its ASC MHL history only.
    EXPECT_EQ(filesBelow(home / "T7"), (std::vector<std::string>{"A001/DCIM/C0001.MP4"}));
    EXPECT_TRUE(std::filesystem::is_directory(home / "T7/A001/ascmhl"));
    EXPECT_EQ(test::readFile(defaultsFile), stored);
}

// An automation is told the card was at fault when a card file cannot be read, never that its
// drive did not verify.
TEST(ServeAPIProcess, ACardFileThatCannotBeReadIsNoDestinationMismatch) {
    if (!haveCurl()) GTEST_SKIP() << "curl is needed as the loopback client";
    test::TempDir home;
    home.write("A001/DCIM/C0001.MP4", std::string(4096, 'x'));
    ASSERT_EQ(::mkfifo((home / "A001/DCIM/C0002.MP4").c_str(), 0600), 0);  // never readable as a file
    std::filesystem::create_directories(home / "T7");
    ServingProcess serving({std::to_string(test::freeLoopbackPort()), "-"}, "issue-token\n",
                           {{"XDG_CONFIG_HOME", (home / "config").string()},
                            {"XDG_DATA_HOME", (home / "data").string()},
                            {"XDG_CACHE_HOME", (home / "cache").string()}});
    const auto port = serving.port();
    ASSERT_TRUE(port.has_value()) << serving.readyLines();
    const auto status = offloadOneCard(*port, "issue-token", home / "A001", home / "T7");
    ASSERT_EQ(status.value("queue", nlohmann::json::object()).value("failed", 0), 1) << status.dump();
    ASSERT_EQ(status.value("transfers", nlohmann::json::array()).size(), 1u);
    EXPECT_EQ(status["transfers"][0].value("errors", 0), 1);
    EXPECT_EQ(status["verificationIssues"], nlohmann::json::array()) << status["verificationIssues"].dump();
}

TEST(ServeAPIProcess, EmptyStandardInputIsAUsageFailure) {
    ServingProcess serving({"8765", "-"}, "\n");
    ASSERT_TRUE(serving.process().waitForEnd(30000));
    EXPECT_EQ(serving.process().exitCode(), 2);
    EXPECT_EQ(serving.process().errors(), usageLine);
}

}  // namespace
}  // namespace marlox::zidodev
