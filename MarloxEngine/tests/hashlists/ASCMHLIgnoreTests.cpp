#include "hashlists/ASCMHLIgnore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ReferenceASCMHL.h"
#include "RunTool.h"
#include "TempDir.h"
#include "hashing/Hashing.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"

using namespace marlox;
namespace fs = std::filesystem;

namespace {

struct MatchCase {
    std::string pattern;
    std::string rel;
    bool ignored;
};

const std::vector<MatchCase> kMatchCases = {
    {".DS_Store", ".DS_Store", true},
    {".DS_Store", "Clips/.DS_Store", true},
    {"ascmhl", "ascmhl/0001_A001.mhl", true},
    {"ascmhl/", "ascmhl/ascmhl_chain.xml", true},
    {"ascmhl/", "Clips/ascmhl", false},  // a file, not a folder
    {"ascmhl", "Clips/ascmhl", true},
    {".marlox-zidodev_writing_*", "Clips/.marlox-zidodev_writing_6F1C", true},
    {".marlox-zidodev_writing_*", "Clips/marlox-zidodev_writing_6F1C", false},
    {"Transfer Log *.txt", "Receipts/Transfer Log A001_2024-03-05 2.txt", true},
    {"Transfer Log *.txt", "Transfer Log.txt", false},
    {"/A001.xxh3", "A001.xxh3", true},
    {"/A001.xxh3", "Clips/A001.xxh3", false},
    {"/A001.xxh3", "A001.xxh3.bak", false},
    {"/A001 \\[B\\].md5", "A001 [B].md5", true},
    {"/A001 \\[B\\].md5", "A001 B.md5", false},
    {"Clips/*.tmp", "Clips/x.tmp", true},
    {"Clips/*.tmp", "Clips/Sub/x.tmp", false},
    {"Clips/", "Clips/Sub/x.mov", true},
    {"*.tmp", "Clips/Sub/x.tmp", true},
    {"A001.xxh3", "A001.xxh3", true},
    {"A001.xxh3", "Clips/A001.xxh3", true},
    {"A001.xxh3", "A001.xxh3.bak", false},
    {"Day 1[ ]", "Day 1 ", true},
    {"Day 1[ ]", "Day 1", false},
    {"\\#notes", "#notes", true},
    {"\\!x.md5", "!x.md5", true},
};

}  // namespace

TEST(ASCMHLIgnore, PatternsFollowTheGitignoreRules) {
    for (const MatchCase& c : kMatchCases)
        EXPECT_EQ(ASCMHL::ignorePatternMatches(c.pattern, c.rel), c.ignored) << c.pattern << " / " << c.rel;
}

// The same cases asked of git, whose rules the format adopts.
TEST(ASCMHLIgnore, GitAgreesWithEveryCase) {
    const auto git = test::findTool("git");
    if (!git) GTEST_SKIP() << "git is needed to compare with the gitignore rules";
    test::TempDir repo;
    ASSERT_EQ(test::runTool({git->string(), "init", "-q", repo.path().string()}, repo.path()).exitCode, 0);
    for (const MatchCase& c : kMatchCases) repo.write(c.rel, "x");
    for (const MatchCase& c : kMatchCases) {
        std::ofstream(repo / ".git/info/exclude", std::ios::trunc) << c.pattern << '\n';
        const auto answer = test::runTool({git->string(), "check-ignore", "--no-index", "-q", c.rel}, repo.path());
        EXPECT_EQ(answer.exitCode == 0, c.ignored) << c.pattern << " / " << c.rel << answer.errors;
    }
}

TEST(ASCMHLIgnore, NamePatternMatchesExactlyThatNameAtAnyDepth) {
    const std::string name = "Day 1 [A]*?\\.xxh3 ";
    const std::string pattern = ASCMHL::namePattern(name);
    EXPECT_EQ(pattern, "Day 1 \\[A]\\*\\?\\\\.xxh3[ ]");
    EXPECT_FALSE(pattern.starts_with('/'));
    EXPECT_TRUE(ASCMHL::ignorePatternMatches(pattern, name));
    EXPECT_TRUE(ASCMHL::ignorePatternMatches(pattern, "Clips/" + name));
    EXPECT_FALSE(ASCMHL::ignorePatternMatches(pattern, "Day 1 A.xxh3 "));
    EXPECT_FALSE(ASCMHL::ignorePatternMatches(pattern, "Day 1 [A]*?\\.xxh3"));
    EXPECT_EQ(ASCMHL::namePattern("#1 !x"), "\\#1 !x");
    EXPECT_EQ(ASCMHL::namePattern("!x"), "\\!x");
}

// The reference tool matches patterns against absolute paths: names written as our patterns,
// odd ones included, are ignored by it at the top of a folder, and the footage stays recorded.
TEST(ASCMHLIgnore, TheReferenceToolHonoursNamePatterns) {
    const auto reference = test::referenceASCMHL();
    if (!reference) GTEST_SKIP() << test::kReferenceMissing;
    test::TempDir dir;
    const std::vector<std::string> names = {"A001.xxh",     "A001.md5",    "A001.mhl", "Day 1 [A]*.xxh3",
                                            "trailing.md5 ", "#notes.txt", "!x.sha1"};
    std::vector<std::string> patterns;
    for (const auto& name : names) {
        dir.write("A001/" + name, "a list");
        patterns.push_back(ASCMHL::namePattern(name));
    }
    dir.write("A001/Clips/a.mov", "footage");
    const auto hasher = Hashing::makeHasher(HashAlgorithm::xxh64);
    hasher->update(std::string_view("footage"));
    const std::vector<ChecksumEntry> entries = {{"Clips/a.mov", hasher->finalizeHex(), 7, 0}};
    const std::string text =
        ASCMHL::makeGenerationBody(HashAlgorithm::xxh64, entries, momentFromEpoch(0), momentFromEpoch(0),
                                   ASCMHL::directoryHashes(entries, HashAlgorithm::xxh64), ASCMHL::ProcessKind::inPlace,
                                   ASCMHL::EntryAction::original, {},
                                   ASCMHL::generationIgnorePatterns({}, patterns, {"Clips/a.mov"}))
            .text;
    dir.write("A001/ascmhl/0001_A001.mhl", text);
    dir.write("A001/ascmhl/ascmhl_chain.xml", ASCMHL::chainBody({{1, "0001_A001.mhl", ASCMHL::c4id(text)}}));
    EXPECT_EQ(test::referenceComplaints(*reference, dir / "A001"), std::vector<std::string>{});
}

TEST(ASCMHLIgnore, PatternsReadBackAsWritten) {
    const std::vector<std::string> patterns = {"*.tmp", "R&D <notes>", "/A001.xxh3"};
    const auto body = ASCMHL::makeGenerationBody(
        HashAlgorithm::md5, {{"a.mov", std::string(32, '0'), 1, 0}}, momentFromEpoch(0), momentFromEpoch(0),
        std::nullopt, ASCMHL::ProcessKind::transfer, ASCMHL::EntryAction::original, {}, patterns);
    EXPECT_NE(body.text.find("    <ignore>\n      <pattern>*.tmp</pattern>\n"), std::string::npos) << body.text;
    EXPECT_EQ(ASCMHL::readIgnorePatterns(body.text), patterns);
    EXPECT_TRUE(ASCMHL::parseGeneration(body.text));
    // Without patterns there is no ignore block at all.
    const auto bare = ASCMHL::makeGenerationBody(HashAlgorithm::md5, {{"a.mov", std::string(32, '0'), 1, 0}},
                                                 momentFromEpoch(0), momentFromEpoch(0), std::nullopt,
                                                 ASCMHL::ProcessKind::transfer, ASCMHL::EntryAction::original, {});
    EXPECT_EQ(bare.text.find("<ignore>"), std::string::npos);
    EXPECT_TRUE(ASCMHL::readIgnorePatterns(bare.text).empty());
}

TEST(ASCMHLIgnore, OurPatternsNeverHideARecordedPath) {
    const auto patterns = ASCMHL::generationIgnorePatterns(
        {}, {"/A001.xxh3", "/Notes.txt"}, {"Shuttle/Transfer Log A001_2024-01-01.txt", "Notes.txt", "ascmhl"});
    const auto has = [&](const std::string& p) {
        return std::find(patterns.begin(), patterns.end(), p) != patterns.end();
    };
    EXPECT_FALSE(has("Transfer Log *.txt"));
    EXPECT_FALSE(has("/Notes.txt"));
    EXPECT_TRUE(has("Transfer Log *.json"));
    EXPECT_TRUE(has("/A001.xxh3"));
    // The format's defaults stay whatever is recorded.
    EXPECT_TRUE(has("ascmhl"));
}

// A pattern an earlier generation declared that would hide a path now recorded is not carried on;
// the others keep their place.
TEST(ASCMHLIgnore, EarlierPatternsThatWouldHideFootageAreNotCarriedOn) {
    const auto patterns =
        ASCMHL::generationIgnorePatterns({"*.tmp", "A001.xxh3", "Proxies/"}, {}, {"Clips/A001.xxh3", "ascmhl"});
    EXPECT_EQ(std::vector<std::string>(patterns.begin(), patterns.begin() + 5),
              (std::vector<std::string>{"*.tmp", "Proxies/", ".DS_Store", "ascmhl", "ascmhl/"}));
}
