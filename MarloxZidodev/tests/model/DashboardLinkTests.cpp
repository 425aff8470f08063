#include "model/DashboardLink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "model/HTTPAPIServer.h"
#include "FreeLoopbackPort.h"
#include "ModelFixture.h"
#include "PumpedChild.h"
#include "base/FileIO.h"

namespace marlox::zidodev {
namespace {

namespace fs = std::filesystem;

// A private runtime folder for one test.
struct RuntimeFolder {
    std::string path;
    RuntimeFolder() {
        char name[] = "/tmp/dashboard-link-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~RuntimeFolder() { fs::remove_all(path); }
};

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(DashboardLink, AddressCarriesTheTokenEncodedSoThePageCannotBeBrokenOutOf) {
    EXPECT_EQ(DashboardLink::address(8765, "3f2c1b0a"), "http://127.0.0.1:8765/?token=3f2c1b0a");
    const auto page = DashboardLink::forwardingPage(DashboardLink::address(8765, "a b&c\"</script><x>'"));
    const std::string encoded = "http://127.0.0.1:8765/?token=a%20b%26c%22%3C%2Fscript%3E%3Cx%3E%27";
    // An address made elsewhere is made safe the same way.
    const auto raw = DashboardLink::forwardingPage("http://127.0.0.1:1/?token=x\"y<z>\\");
    EXPECT_NE(raw.find("\"http://127.0.0.1:1/?token=x%22y%3Cz%3E%5C\""), std::string::npos) << raw;
    EXPECT_NE(page.find("location.replace(\"" + encoded + "\");"), std::string::npos) << page;
    EXPECT_NE(page.find("url=" + encoded + "\""), std::string::npos);
    EXPECT_EQ(page.find("</script><x>"), std::string::npos);
}

TEST(DashboardLink, ForwardingFileIsReadableByTheUserOnlyAndReplacedEachTime) {
    RuntimeFolder runtime;
    fs::create_directories(fs::path(runtime.path) / "marlox-zidodev");
    fs::permissions(fs::path(runtime.path) / "marlox-zidodev", fs::perms(0755));

    const auto first = DashboardLink::writeForwardingFile(DashboardLink::address(8765, "first-token"), runtime.path);
    ASSERT_TRUE(std::holds_alternative<fs::path>(first)) << std::get<std::string>(first);
    const auto& file = std::get<fs::path>(first);
    EXPECT_EQ(file, fs::path(runtime.path) / "marlox-zidodev" / "dashboard.html");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);

    const auto second = DashboardLink::writeForwardingFile(DashboardLink::address(9000, "second-token"), runtime.path);
    ASSERT_TRUE(std::holds_alternative<fs::path>(second));
    EXPECT_EQ(FileIO::readWhole(file, 1 << 16), DashboardLink::forwardingPage(DashboardLink::address(9000, "second-token")));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(DashboardLink, WithoutARuntimeFolderNothingIsWrittenOrOpened) {
    for (const char* folder : {"", "relative/run"}) {
        const auto written = DashboardLink::writeForwardingFile(DashboardLink::address(8765, "tok"), folder);
        ASSERT_TRUE(std::holds_alternative<std::string>(written));
        EXPECT_EQ(std::get<std::string>(written),
                  "XDG_RUNTIME_DIR is not set, and the dashboard's token is never written anywhere else");
    }
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    int opened = 0;
    const auto refusal = DashboardLink::open(DashboardLink::address(8765, "tok"), [&](const fs::path&) { return ++opened, true; });
    if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_TRUE(refusal.has_value());
    EXPECT_EQ(opened, 0);
}

TEST(DashboardLink, TheOpenerGetsOnlyTheFilePathNeverTheToken) {
    RuntimeFolder runtime;
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    std::vector<fs::path> opened;
    const auto refusal = DashboardLink::open(DashboardLink::address(8765, "0123456789abcdef"), [&](const fs::path& file) {
        opened.push_back(file);
        return true;
    });
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_FALSE(refusal.has_value());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], fs::path(runtime.path) / "marlox-zidodev" / "dashboard.html");
    EXPECT_EQ(opened[0].string().find("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DashboardLink::open(DashboardLink::address(8765, "t"), [](const fs::path&) { return false; }).has_value(), true);
}

// A real browser, given only the file, lands on the live dashboard and is let in.
TEST(DashboardLink, HeadlessBrowserFollowsTheFileToTheLiveDashboard) {
    if (test::runChild({"/bin/sh", "-c", "command -v chromium"}).exitCode != 0)
        GTEST_SKIP() << "chromium is needed as the browser";
    const std::string token = "dash&board token";
    APIServerCallbacks callbacks;
    callbacks.statusProvider = [] { return nlohmann::json{{"transfers", nlohmann::json::array()}}; };
    HTTPAPIServer server(test::freeLoopbackPort(), token, callbacks);
    bool ready = false;
    server.onReady = [&] { ready = true; };
    ASSERT_FALSE(server.start().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return ready; }));

    RuntimeFolder runtime;
    const auto written = DashboardLink::writeForwardingFile(DashboardLink::address(*server.boundPort(), token), runtime.path);
    ASSERT_TRUE(std::holds_alternative<fs::path>(written));
    const auto run = test::runChildPumping({"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                            "--user-data-dir=" + runtime.path + "/profile", "--virtual-time-budget=3000",
                                            "--dump-dom", "file://" + std::get<fs::path>(written).string()},
                                           90000);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.output.find("Live Transfers"), std::string::npos) << run.output.substr(0, 400);
    EXPECT_NE(run.output.find("class=\"conn live\""), std::string::npos);
}

}  // namespace
}  // namespace marlox::zidodev
