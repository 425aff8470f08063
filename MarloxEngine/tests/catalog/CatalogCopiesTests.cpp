#include "catalog/CatalogCopies.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "CatalogTestEntries.h"
#include "RunTool.h"
#include "catalog/CatalogSearch.h"

namespace marlox {
namespace {

using test::entry;
using M = CatalogCopyMatch;

CatalogEntry proven(CatalogEntry e, std::optional<std::string> digest, std::optional<std::string> algorithm,
                    std::optional<std::int64_t> size) {
    e.digest = std::move(digest);
    e.digestAlgorithm = std::move(algorithm);
    e.sizeBytes = size;
    return e;
}

TEST(CatalogCopies, ClassificationTable) {
    const CatalogEntry a = entry({.rel = "X/A001.MOV", .transferId = "T1"});
    const CatalogEntry b = entry({.rel = "Y/A001.MOV", .transferId = "T2"});
    struct Case {
        const char* what;
        CatalogEntry x, y;
        M match;
    };
    const std::vector<Case> cases{
        {"same delivery", a, proven(a, "1", "xxh64", 5), M::thisOne},
        {"same algorithm, equal digests in other case, other sizes", proven(a, "ABC", "XXH64", 5),
         proven(b, "abc", "xxh64", 6), M::sameContent},
        {"same algorithm, other digests, equal sizes", proven(a, "abc", "xxh64", 5), proven(b, "abd", "xxh64", 5),
         M::differentFile},
        {"other algorithms, equal sizes", proven(a, "abc", "xxh64", 5), proven(b, "abc", "md5", 5), M::sameNameAndSize},
        {"other algorithms, other sizes", proven(a, "abc", "xxh64", 5), proven(b, "abc", "md5", 6), M::differentFile},
        {"a digest without an algorithm is no digest", proven(a, "abc", std::nullopt, 5), proven(b, "abc", "xxh64", 5),
         M::sameNameAndSize},
        {"an empty algorithm likewise", proven(a, "abc", "", 5), proven(b, "zzz", "", 6), M::differentFile},
        {"no digests, a size missing", proven(a, std::nullopt, std::nullopt, 5),
         proven(b, std::nullopt, std::nullopt, std::nullopt), M::couldNotCompare},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Catalog::copyMatch(c.x, c.y), c.match) << c.what;
        EXPECT_EQ(Catalog::copyMatch(c.y, c.x), c.match) << c.what << " (swapped)";
    }
}

TEST(CatalogCopies, CopiesOfAnEntryCountDrivesNotDeliveries) {
    const CatalogEntry target =
        proven(entry({.rel = "X/A001.MOV", .drive = "B1", .uuid = "U1", .transferId = "T1"}), "aa", "xxh64", 10);
    const std::vector<CatalogEntry> among{
        proven(
            entry({.rel = "Y/a001.mov", .drive = "B1", .finishedAt = "2024-03-09", .uuid = "U1", .transferId = "T2"}),
            "AA", "xxh64", 10),  // same drive, second transfer
        target,
        target,  // listed twice: once
        proven(entry({.rel = "X/A001.MOV", .drive = "B2", .finishedAt = "2024-03-05", .transferId = "T3"}),
               std::nullopt, std::nullopt, 10),
        proven(entry({.rel = "X/A001.MOV", .drive = "B3", .transferId = "T4"}), "bb", "xxh64", 10),
        proven(entry({.rel = "X/A001.MOV", .drive = "B4", .transferId = "T5"}), std::nullopt, std::nullopt,
               std::nullopt),
    };
    const CatalogCopies copies = Catalog::copies(target, among);
    ASSERT_EQ(copies.copies.size(), 3u);
    EXPECT_EQ(copies.copies[0].match, M::thisOne);
    EXPECT_EQ(copies.copies[1].entry.location.transferId, "T2");
    EXPECT_EQ(copies.copies[1].match, M::sameContent);
    EXPECT_EQ(copies.copies[2].match, M::sameNameAndSize);
    ASSERT_EQ(copies.differentFiles.size(), 1u);
    ASSERT_EQ(copies.notCompared.size(), 1u);
    EXPECT_EQ(copies.driveCount, 2);  // U1 twice, and B2

    // Not among the candidates, or none at all: still its own first copy, on one drive.
    const CatalogCopies alone = Catalog::copies(target, std::vector<CatalogEntry>{});
    ASSERT_EQ(alone.copies.size(), 1u);
    EXPECT_EQ(alone.copies[0], (CatalogCopy{target, M::thisOne}));
    EXPECT_EQ(alone.driveCount, 1);
}

TEST(CatalogCopies, TheCopyIndexCountsWhatCopiesOfCounts) {
    // Every mix of drive, digest, algorithm and size over names that differ in case and composition.
    std::vector<CatalogEntry> entries;
    const std::vector<std::string> names{"A001.MOV", "a001.mov", "Caf\u00e9.mov", "CAFE\u0301.MOV", "solo.mov"};
    const std::vector<std::optional<std::string>> algorithms{std::nullopt, "xxh64", "md5", "XXH64"};
    const std::vector<std::optional<std::string>> digests{std::nullopt, "aa", "AA", "bb"};
    const std::vector<std::optional<std::int64_t>> sizes{std::nullopt, 10, 11};
    int n = 0;
    for (std::size_t i = 0; i < 160; ++i) {
        const std::string& name = names[i % 4];
        CatalogEntry e =
            entry({.rel = "R" + std::to_string(i) + "/" + name,
                   .drive = "D" + std::to_string(i % 5),
                   .uuid = i % 7 == 0 ? std::optional<std::string>("U" + std::to_string(i % 3)) : std::nullopt,
                   .transferId = "T" + std::to_string(n++)});
        entries.push_back(proven(e, digests[(i / 4) % 4], algorithms[(i / 16) % 4], sizes[(i / 3) % 3]));
    }
    entries.push_back(entry({.rel = "solo.mov", .transferId = "S"}));
    CatalogIndex index;
    index.entries = entries;
    const CatalogCopyIndex copyIndex = Catalog::copyIndex(index);
    for (const CatalogEntry& e : index.entries) {
        const auto counted = copyIndex.driveCount(e);
        ASSERT_TRUE(counted.has_value()) << e.rel;
        EXPECT_EQ(*counted, Catalog::copies(e, index).driveCount) << e.rel;
        EXPECT_EQ(Catalog::copies(e, copyIndex), Catalog::copies(e, index)) << e.rel;
    }
    EXPECT_EQ(copyIndex.driveCount(entry({.rel = "solo.mov", .transferId = "elsewhere"})), std::nullopt);
    EXPECT_EQ(copyIndex.driveCount(entries.back()), 1);
}

// Every line of the Unicode normalisation tests: the forms canonically equal to one another share
// one name key, and so one search group.
TEST(CatalogCopies, NameKeysAgreeWithTheUnicodeNormalizationTests) {
    const auto bzcat = test::findTool("bzcat");
    const std::filesystem::path data = "/usr/share/unicode/NormalizationTest.txt.bz2";
    if (!bzcat || !std::filesystem::exists(data))
        GTEST_SKIP() << "needs bzcat and unicode-data's NormalizationTest.txt";
    const test::ToolRun run = test::runTool({bzcat->string(), data.string()}, "/");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto utf8 = [](const std::string& hex) {
        std::string out;
        std::istringstream in(hex);
        std::string code;
        while (in >> code) {
            const auto c = static_cast<char32_t>(std::stoul(code, nullptr, 16));
            if (c < 0x80)
                out += static_cast<char>(c);
            else if (c < 0x800)
                out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            else if (c < 0x10000)
                out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (c & 0x3F))};
            else
                out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                        static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        return out;
    };
    std::istringstream lines(run.output);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '@') continue;
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string field; columns.size() < 5 && std::getline(fields, field, ';');) columns.push_back(utf8(field));
        ASSERT_EQ(columns.size(), 5u) << line;
        // c1, c2 and c3 are canonically equal; c4 and c5 likewise.
        const std::string key = Catalog::nameKey(columns[0] + ".mov");
        EXPECT_EQ(Catalog::nameKey(columns[1] + ".mov"), key) << line;
        EXPECT_EQ(Catalog::nameKey(columns[2] + ".MOV"), key) << line;
        EXPECT_EQ(Catalog::nameKey(columns[3] + ".mov"), Catalog::nameKey(columns[4] + ".Mov")) << line;
        ++checked;
    }
    EXPECT_GT(checked, 10'000);
}

}  // namespace
}  // namespace marlox
