#include "naming/CounterScan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>

#include "TempDir.h"

namespace fs = std::filesystem;
namespace Tokens = marlox::Tokens;
using marlox::test::TempDir;
using Tokens::CounterScan;

namespace {

// Creates each relative path as a folder (ending "/") or an empty file.
void make(const TempDir& dir, std::initializer_list<std::string> paths) {
    for (const std::string& p : paths) {
        if (p.ends_with('/')) fs::create_directories(dir / p);
        else dir.write(p, "");
    }
}

CounterScan scan(const std::vector<std::string>& roots, std::optional<std::string> format, int maxDepth = 2,
                 int budget = 20000) {
    return Tokens::scanCounterDetailed(roots, format, maxDepth, budget);
}

}  // namespace

TEST(CounterScan, LeadingNumbers) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> number;
    };
    const Case cases[] = {
        {"007", 7},
        {"017_C", 17},
        {"1", 1},
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"Roll 1", std::nullopt},
        {"", std::nullopt},
        {"123456789012345678", 123456789012345678},
        {"1234567890123456789", std::nullopt},  // 19 digits
        {"2024-05-03", 2024},
        {"20240503", std::nullopt},  // a year-month-day folder
        {"29991231_x", std::nullopt},
        {"19000101", std::nullopt},
        {"19000000", 19000000},  // month 00
        {"20241301", 20241301},  // month 13
        {"20240532", 20240532},  // day 32
        {"30000101", 30000101},
        {"18991231", 18991231},
        {"2024050", 2024050},
        {"\u0661\u0662", std::nullopt},  // digits, but not ASCII ones
        {"12\u0663", 12},
        {"123\xff", 123},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens::leadingCounter(c.name), c.number) << c.name;
}

TEST(CounterScan, NothingToScan) {
    const CounterScan empty = scan({}, "{Counter}");
    EXPECT_EQ(empty, (CounterScan{1, 0, false, {}, false}));
    EXPECT_TRUE(empty.isComplete());

    TempDir dir;
    make(dir, {"notes.txt", "A/", "000/"});
    EXPECT_EQ(scan({dir.path().string()}, std::nullopt), (CounterScan{1, 0, false, {}, false}));
}

TEST(CounterScan, CounterAtTheTopLevel) {
    TempDir dir;
    make(dir, {"001_A/", "002_B/", "017_C/", "017_C/999/", "A001_050/", "notes 40.txt", "30.txt", ".5 hidden"});
    const CounterScan result = scan({dir.path().string()}, "{Counter}_{Source Name}", 5);
    EXPECT_EQ(result.highest, 30);  // files count too; 999 lies below the counter's level
    EXPECT_EQ(result.next, 31);
    EXPECT_TRUE(result.sawNumbered);
    EXPECT_TRUE(result.isComplete());

    // The root is the only listing: a budget of one is enough, and then spent.
    const CounterScan tight = scan({dir.path().string()}, "{Counter}_{Source Name}", 5, 1);
    EXPECT_EQ(tight.highest, 30);
    EXPECT_TRUE(tight.truncated);
    EXPECT_FALSE(tight.isComplete());
}

TEST(CounterScan, CounterBelowDateFolders) {
    TempDir dir;
    make(dir, {"20240503/012/", "20240503/Card 040/", "misc/7/"});
    EXPECT_EQ(scan({dir.path().string()}, "{YYYY}-{MM}-{DD}/{Counter}", 0).highest, 12);
    // Level 2 is never listed.
    make(dir, {"20240503/012/900/"});
    EXPECT_EQ(scan({dir.path().string()}, "{YYYY}-{MM}-{DD}/{Counter}", 9).highest, 12);
    // A dashed date folder at level 0 is read as its year.
    make(dir, {"2024-05-03/"});
    EXPECT_EQ(scan({dir.path().string()}, "{YYYY}-{MM}-{DD}/{Counter}", 0).highest, 2024);
    // Empty pieces do not count as levels.
    EXPECT_EQ(scan({dir.path().string()}, "//{Counter}", 9).highest, 2024);
}

TEST(CounterScan, PrefixBeforeTheCounter) {
    TempDir dir;
    make(dir, {"Roll 12/", "roll 50/", "Roll50/", "Roll 7\xfe", "Day 99/", "80/"});
    EXPECT_EQ(scan({dir.path().string()}, "Roll {Counter}").highest, 12);
    // Another token before the counter: no prefix, so whole names are read.
    EXPECT_EQ(scan({dir.path().string()}, "{Label}_{Counter}").highest, 80);
    // A prefix with a brace is not a prefix either.
    EXPECT_EQ(scan({dir.path().string()}, "R{oll {Counter}").highest, 80);
}

TEST(CounterScan, DepthWithoutCounter) {
    TempDir dir;
    make(dir, {"1/2/3/4/", "x/5"});
    EXPECT_EQ(scan({dir.path().string()}, std::nullopt, 2).highest, 5);
    EXPECT_EQ(scan({dir.path().string()}, "{Label}/{YYYY}", 1).highest, 5);
    fs::remove(dir / "x/5");
    EXPECT_EQ(scan({dir.path().string()}, std::nullopt, 2).highest, 3);
    EXPECT_EQ(scan({dir.path().string()}, std::nullopt, 0).highest, 1);
    EXPECT_EQ(scan({dir.path().string()}, std::nullopt, -4).highest, 1);
    // The counter's level wins over the maximum depth.
    EXPECT_EQ(scan({dir.path().string()}, "a/b/{Counter}", 0).highest, 3);
}

TEST(CounterScan, LinkedFoldersAreNotEntered) {
    TempDir dir, elsewhere;
    make(elsewhere, {"999/"});
    make(dir, {"A/004/"});
    fs::create_directory_symlink(elsewhere.path(), dir / "link");
    fs::create_directory_symlink(dir.path(), dir / "A/loop");
    EXPECT_EQ(scan({dir.path().string()}, std::nullopt, 6).highest, 4);
}

TEST(CounterScan, RemoteAndUnreadableRoots) {
    TempDir dir;
    make(dir, {"005/", "a-file"});
    const std::string root = dir.path().string();
    const std::string missing = (dir / "missing").string();
    const std::string file = (dir / "a-file").string();

    const CounterScan result = scan({"s3://bucket/path", root, missing, file}, "{Counter}");
    EXPECT_EQ(result.highest, 5);
    EXPECT_EQ(result.unreadableRoots, (std::vector<std::string>{"s3://bucket/path", missing, file}));
    EXPECT_FALSE(result.truncated);
    EXPECT_FALSE(result.isComplete());

    // A root with a trailing slash gives clean paths for the folders below it.
    make(dir, {"005/sub/"});
    fs::create_directories(dir / "005/sub");
    const CounterScan nested = scan({root + "/"}, std::nullopt, 1);
    EXPECT_EQ(nested.highest, 5);
    EXPECT_TRUE(nested.isComplete());
}

TEST(CounterScan, BudgetIsSharedAndCountsFailures) {
    TempDir a, b;
    make(a, {"003/"});
    make(b, {"009/"});
    const std::string missing = (a / "missing").string();

    // The first root spends the budget; the second is never listed.
    CounterScan shared = scan({a.path().string(), b.path().string()}, "{Counter}", 0, 1);
    EXPECT_EQ(shared.highest, 3);
    EXPECT_TRUE(shared.truncated);

    // A failed listing costs a unit too.
    CounterScan failed = scan({missing, b.path().string()}, "{Counter}", 0, 1);
    EXPECT_EQ(failed.highest, 0);
    EXPECT_EQ(failed.unreadableRoots, std::vector<std::string>{missing});
    EXPECT_TRUE(failed.truncated);

    // No budget at all: nothing is listed.
    CounterScan none = scan({a.path().string()}, "{Counter}", 0, 0);
    EXPECT_EQ(none, (CounterScan{1, 0, false, {}, true}));

    // Enough budget for every listing still reports truncation once it reaches zero.
    make(a, {"003/x/"});
    EXPECT_TRUE(scan({a.path().string()}, std::nullopt, 1, 2).truncated);
    EXPECT_FALSE(scan({a.path().string()}, std::nullopt, 1, 3).truncated);

    EXPECT_EQ(Tokens::scanCounter({a.path().string(), b.path().string()}, "{Counter}", 2), 10);
}
