#include "verify/FolderCompare.h"

#include <gtest/gtest.h>

#include "Footage.h"
#include "TempDir.h"

using marlox::ChecksumKind;
using marlox::test::footage;
using marlox::test::TempDir;
using namespace marlox::VerifyFolder;
namespace fs = std::filesystem;

namespace {

void makeTree(const TempDir& dir, const std::string& root) {
    dir.write(root + "/A001C001.MOV", footage(150'000, 1));
    dir.write(root + "/sub/take.wav", footage(4'000, 2));
    dir.write(root + "/caf\u00e9.txt", "same text");
}

std::vector<std::string> rels(const std::vector<FileVerdict>& verdicts) {
    std::vector<std::string> out;
    for (const auto& v : verdicts) out.push_back(v.rel);
    return out;
}

CompareResult byContent(const TempDir& dir) {
    return compare(dir / "ref", dir / "cand", CompareMode::content(ChecksumKind::xxh128), {}, {});
}

}  // namespace

TEST(FolderCompare, EqualTreesMatchByContentAndTwinSpellingsPair) {
    TempDir dir;
    makeTree(dir, "ref");
    makeTree(dir, "cand");
    fs::rename(dir / "cand/caf\u00e9.txt", dir / "cand/cafe\u0301.txt");  // the same name, decomposed
    int calls = 0;
    const CompareResult r = compare(dir / "ref", dir / "cand", CompareMode::content(ChecksumKind::xxh128), {},
                                    [&](const Progress&) { ++calls; });
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(r.matched.size(), 3u);
    EXPECT_EQ(calls, 3);
    for (const auto& v : r.matched) EXPECT_TRUE(v.expected && v.actual && *v.expected == *v.actual);
    EXPECT_TRUE(r.extra.empty());
}

TEST(FolderCompare, DifferencesMissingAndExtraFiles) {
    TempDir dir;
    makeTree(dir, "ref");
    makeTree(dir, "cand");
    std::string bytes = footage(150'000, 1);
    bytes[77] = static_cast<char>(bytes[77] ^ 0x40);
    dir.write("cand/A001C001.MOV", bytes);
    fs::remove(dir / "cand/sub/take.wav");
    dir.write("cand/sub/TAKE.WAV", footage(4'000, 2));
    dir.write("cand/extra/report.pdf", "more");
    const CompareResult r = byContent(dir);
    EXPECT_FALSE(r.passed());
    ASSERT_EQ(r.differing.size(), 1u);
    EXPECT_TRUE(r.differing[0].expected && r.differing[0].actual);
    EXPECT_EQ(rels(r.missing), std::vector<std::string>{"sub/take.wav"});
    EXPECT_EQ(rels(r.extra), (std::vector<std::string>{"extra/report.pdf", "sub/TAKE.WAV"}));

    // By name and size the flipped byte goes unseen; another size never does.
    EXPECT_EQ(compare(dir / "ref", dir / "cand", CompareMode::nameAndSize(), {}, {}).differing.size(), 0u);
    dir.write("cand/A001C001.MOV", "short");
    for (const auto& mode : {CompareMode::nameAndSize(), CompareMode::content(ChecksumKind::md5)}) {
        const CompareResult sized = compare(dir / "ref", dir / "cand", mode, {}, {});
        ASSERT_EQ(sized.differing.size(), 1u);
        EXPECT_EQ(sized.differing[0].detail, "reference 150000 B \u00B7 candidate 5 B");
        EXPECT_FALSE(sized.differing[0].expected);
    }
}

TEST(FolderCompare, RootsCancellationAndLinks) {
    TempDir dir;
    makeTree(dir, "ref");
    makeTree(dir, "cand");
    try {
        compare(dir / "ref/A001C001.MOV", dir / "nothing", CompareMode::nameAndSize(), {}, {});
        FAIL() << "no failure";
    } catch (const Failure& f) {
        ASSERT_TRUE(f.as<Failure::NotADirectory>());
        EXPECT_EQ(fs::path(f.as<Failure::NotADirectory>()->path), dir / "ref/A001C001.MOV");
    }
    const CompareResult canceled = compare(dir / "ref", dir / "cand", CompareMode::nameAndSize(), [] { return true; }, {});
    EXPECT_TRUE(canceled.canceled);
    EXPECT_FALSE(canceled.passed());
    EXPECT_TRUE(canceled.extra.empty() && canceled.matched.empty());

    fs::remove(dir / "cand/sub/take.wav");
    fs::create_symlink(dir / "ref/sub/take.wav", dir / "cand/sub/take.wav");
    const CompareResult linked = byContent(dir);
    EXPECT_EQ(rels(linked.unreadable), std::vector<std::string>{"sub/take.wav"});
    EXPECT_EQ(CompareMode::content(ChecksumKind::xxh128).displayName(), "content (xxHash128)");
}
