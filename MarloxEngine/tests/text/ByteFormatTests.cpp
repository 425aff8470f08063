#include "text/ByteFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "text/LocalizationTable.h"

namespace ByteFormat = marlox::ByteFormat;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
const std::string kDash = "\u2014";

struct CountCase {
    std::int64_t bytes;
    const char* text;
};

const std::vector<CountCase> kHumanCases = {
    {0, "0 B"},
    {-5, "0 B"},
    {std::numeric_limits<std::int64_t>::min(), "0 B"},
    {999, "999 B"},
    {1000, "1.0 KB"},
    {1250, "1.2 KB"},  // exact binary tie: even digit, as printf writes it
    {1750, "1.8 KB"},
    {1050, "1.1 KB"},
    {999'949, "999.9 KB"},
    {999'950, "1.0 MB"},
    {999'999'999, "1.0 GB"},
    {1'500'000'000, "1.5 GB"},
    {1'000'000'000'000'000, "1.0 PB"},
    {999'950'000'000'000'000, "1000.0 PB"},
    {kMax, "9223.4 PB"},
};

}  // namespace

TEST(ByteFormat, Human) {
    for (const auto& c : kHumanCases) EXPECT_EQ(ByteFormat::human(c.bytes), c.text) << c.bytes;
}

TEST(ByteFormat, Exact) {
    const std::vector<CountCase> cases = {
        {64'000'000'000, "64 GB"},
        {64'000'000'001, "64.0 GB"},
        {1000, "1 KB"},
        {500, "500 B"},
        {-3, "0 B"},
        {999'999, "1.0 MB"},
        {1'500'000'001, "1.5 GB"},
        {2'000'000, "2 MB"},
        {1'000'000'000'000'000'000, "1000 PB"},
        {kMax, "9223.4 PB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteFormat::exact(c.bytes), c.text) << c.bytes;
}

TEST(ByteFormat, PerSecond) {
    for (double none : {0.0, -0.0, -1.0, kInf, -kInf, std::nan("")}) EXPECT_EQ(ByteFormat::perSecond(none), kDash) << none;
    EXPECT_EQ(ByteFormat::perSecond(0.3), "0 B/s");
    EXPECT_EQ(ByteFormat::perSecond(0.5), "1 B/s");
    EXPECT_EQ(ByteFormat::perSecond(999.4), "999 B/s");
    EXPECT_EQ(ByteFormat::perSecond(999.6), "1.0 KB/s");
    EXPECT_EQ(ByteFormat::perSecond(118.4e6), "118.4 MB/s");
    EXPECT_EQ(ByteFormat::perSecond(1e300), "9223.4 PB/s");
}

TEST(ByteFormat, Parse) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> bytes;
    };
    const std::vector<Case> cases = {
        {"64 GB", 64'000'000'000},
        {"64gb", 64'000'000'000},
        {"64 Go", 64'000'000'000},
        {"64 ГБ", 64'000'000'000},
        {"64 гб", 64'000'000'000},
        {"1.5T", 1'500'000'000'000},
        {"512", 512},
        {"0.5 KB", 500},
        {"  1 . 5 G B\t", 1'500'000'000},
        {".5k", 500},
        {"5.", 5},
        {"2 mo", 2'000'000},
        {"3 б", 3},
        {"0.5", 1},  // half away from zero
        {"0.4 B", 0},
        {"9223372 TB", 9'223'372'000'000'000'000},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"GB", std::nullopt},
        {".", std::nullopt},
        {"1,5 GB", std::nullopt},
        {"1..5 GB", std::nullopt},
        {"1 PB", std::nullopt},
        {"1 KiB", std::nullopt},
        {"-1 GB", std::nullopt},
        {"+1 GB", std::nullopt},
        {"1e3", std::nullopt},
        {"\u0663 GB", std::nullopt},  // Arabic-Indic digit: numeric, but not a readable number
        {"9999999 TB", std::nullopt},
        {"9223373 TB", std::nullopt},
        {"\xff GB", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteFormat::parse(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(ByteFormat, BothInTheDocumentLanguage) {
    marlox::test::TempDir resources;
    resources.write("fr.lproj/Localizable.strings", "\"%@ (%lld bytes)\" = \"%1$@ (%2$lld octets)\";\n");
    marlox::test::ScopedEnv env("MARLOX_RESOURCES", resources.path().string());
    marlox::EngineLocalization::reloadTables();

    EXPECT_EQ(ByteFormat::both(1'500'000'001, marlox::ReportLanguage::english()), "1.5 GB (1500000001 bytes)");
    EXPECT_EQ(ByteFormat::both(1'500'000'001, marlox::ReportLanguage(marlox::Language::fr)), "1.5 GB (1500000001 octets)");
    EXPECT_EQ(ByteFormat::both(-2, marlox::ReportLanguage::english()), "0 B (-2 bytes)");
    marlox::EngineLocalization::reloadTables();
}

// The dashboard script must agree with the engine; run it under a real JavaScript engine.
namespace {

std::optional<fs::path> findNode() {
    std::vector<fs::path> candidates;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty()) candidates.push_back(fs::path(dir) / "node");
    }
    candidates.push_back("/usr/bin/node");
    for (const auto& c : candidates)
        if (::access(c.c_str(), X_OK) == 0) return c;
    return std::nullopt;
}

// Standard output of `node script`, or none when it could not run or failed.
std::optional<std::string> runNode(const fs::path& node, const fs::path& script, const fs::path& outFile) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    std::string nodeArg = node.string(), scriptArg = script.string();
    char* argv[] = {nodeArg.data(), scriptArg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, node.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
    if (rc != 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return marlox::test::readFile(outFile);
}

}  // namespace

TEST(ByteFormat, JavaScriptAgreesWithEngine) {
    const auto node = findNode();
    if (!node) GTEST_SKIP() << "node is not installed; the dashboard script cannot be run";

    std::vector<std::int64_t> counts;
    for (const auto& c : kHumanCases) counts.push_back(c.bytes);
    for (std::int64_t b : {1'049'999LL, 12'345'678'901LL, 999'949'999'999LL, 64'000'000'001LL}) counts.push_back(b);
    const std::vector<double> rates = {0.3, 0.5, 999.4, 999.6, 1249.9, 118.4e6, 999'950.0, 5e17, -1, 0, kInf};

    std::string harness = ByteFormat::javaScript();
    std::string expected;
    for (std::int64_t b : counts) {
        harness += fmt::format("console.log(fmtBytes({}));\n", b);
        expected += ByteFormat::human(b) + "\n";
    }
    for (double r : rates) {
        harness += fmt::format("console.log(fmtSpeed({}));\n", std::isinf(r) ? "Infinity" : fmt::format("{}", r));
        expected += ByteFormat::perSecond(r) + "\n";
    }
    harness += "console.log(fmtBytes(null)); console.log(fmtBytes(NaN)); console.log(fmtSpeed(undefined));\n";
    expected += kDash + "\n" + kDash + "\n" + kDash + "\n";

    marlox::test::TempDir dir;
    const auto output = runNode(*node, dir.write("harness.js", harness), dir / "out.txt");
    ASSERT_TRUE(output) << "node failed to run the script";
    EXPECT_EQ(*output, expected);
}
