#include "catalog/CatalogSearch.h"

#include <gtest/gtest.h>

#include "CatalogTestEntries.h"

namespace marlox {
namespace {

using test::entry;

std::vector<std::string> names(const std::vector<Catalog::Hit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.name + "(" + std::to_string(h.entries.size()) + ")");
    return out;
}

CatalogIndex catalog(std::vector<CatalogEntry> entries) {
    CatalogIndex index;
    index.entries = std::move(entries);
    index.logCount = 1;
    index.builtAt = momentFromEpoch(1000);
    return index;
}

TEST(CatalogSearch, RanksFromWholeNameToPath) {
    const CatalogIndex index = catalog({
        entry({.rel = "X/contains_a001c003_here.mov", .finishedAt = "9"}),  // rank 3
        entry({.rel = "X/A001C004_240101_AB12.MOV", .finishedAt = "8"}),    // rank 2 (reel)
        entry({.rel = "X/A001C003_240101_AB12.MOV", .finishedAt = "1"}),    // rank 1
        entry({.rel = "X/a001c003.MOV", .finishedAt = "0"}),                // rank 0 (name without extension)
        entry({.rel = "a001c003-day/other.mov", .finishedAt = "7"}),        // rank 4 (rel starts)
        entry({.rel = "X/renamed.mov", .finishedAt = "6", .sourceRel = "CARD/a001c003x/1.mov"}),  // rank 5 (card path)
        entry({.rel = "X/B002C001.MOV", .finishedAt = "5"}),                                      // no match
    });
    EXPECT_EQ(names(Catalog::query(index, "a001c003", 200)),
              (std::vector<std::string>{"a001c003.MOV(1)", "A001C003_240101_AB12.MOV(1)", "A001C004_240101_AB12.MOV(1)",
                                        "contains_a001c003_here.mov(1)", "other.mov(1)", "renamed.mov(1)"}));
    // Rank 0 through the whole name in any case; the extension alone matches by containment.
    EXPECT_EQ(names(Catalog::query(index, "  A001C003.mov\n", 1)), (std::vector<std::string>{"a001c003.MOV(1)"}));
    EXPECT_EQ(Catalog::query(index, "MOV", 200), Catalog::query(index, "mov", 200));
    // A reel and more words: every clip of the reel, though no name contains the text.
    EXPECT_EQ(
        names(Catalog::query(index, "A001 extra", 200)),
        (std::vector<std::string>{"A001C004_240101_AB12.MOV(1)", "A001C003_240101_AB12.MOV(1)", "a001c003.MOV(1)"}));
    for (const std::string_view blank : {"", "   ", "\n\t "}) EXPECT_TRUE(Catalog::query(index, blank, 200).empty());
    EXPECT_TRUE(Catalog::query(index, "a001", 0).empty());
    EXPECT_TRUE(Catalog::query(index, "zzz", 200).empty());
}

TEST(CatalogSearch, OneHitPerNameWithEveryMatchingDeliveryNewestFirst) {
    const CatalogIndex index = catalog({
        entry({.rel = "D1/A001.MOV", .drive = "Drive B", .finishedAt = "2024-03-01"}),
        entry({.rel = "D2/a001.mov", .drive = "Drive A", .finishedAt = "2024-03-02"}),
        entry({.rel = "D1/A001.MOV", .drive = "Drive A", .finishedAt = "2024-03-01"}),
        entry({.rel = "D0/A001.MOV", .drive = "Drive A", .finishedAt = "2024-03-01"}),
    });
    const auto hits = Catalog::query(index, "a001.mov", 200);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, "a001.mov");  // the newest delivery names the hit
    std::vector<std::string> order;
    for (const auto& e : hits[0].entries) order.push_back(e.location.destName + " " + e.rel);
    EXPECT_EQ(order, (std::vector<std::string>{"Drive A D2/a001.mov", "Drive A D0/A001.MOV", "Drive A D1/A001.MOV",
                                               "Drive B D1/A001.MOV"}));

    // Path matches leave the group's other entries out.
    const CatalogIndex paths = catalog({
        entry({.rel = "shoot-one/clip.mov", .finishedAt = "2"}),
        entry({.rel = "shoot-two/clip.mov", .finishedAt = "1"}),
    });
    const auto byPath = Catalog::query(paths, "shoot-two", 200);
    ASSERT_EQ(byPath.size(), 1u);
    ASSERT_EQ(byPath[0].entries.size(), 1u);
    EXPECT_EQ(byPath[0].entries[0].rel, "shoot-two/clip.mov");
}

TEST(CatalogSearch, DecomposedAccentsFindComposedNames) {
    const CatalogIndex index = catalog({entry({.rel = "X/Caf\u00e9_A001.mov"}), entry({.rel = "X/CAFE\u0301.mov"})});
    // Decomposed text, and a stored decomposed name found by the composed text: both one group.
    const auto hits = Catalog::query(index, "cafe\u0301", 200);
    EXPECT_EQ(names(hits), (std::vector<std::string>{"CAFE\u0301.mov(1)", "Caf\u00e9_A001.mov(1)"}));
    EXPECT_EQ(Catalog::query(index, "caf\u00e9.mov", 200).size(), 1u);
}

TEST(CatalogSearch, TiesGoToTheNewestDeliveryThenToTheFileManagersOrder) {
    const CatalogIndex index = catalog({
        entry({.rel = "X/clip10.mov", .finishedAt = "2024"}),
        entry({.rel = "X/clip2.mov", .finishedAt = "2024"}),
        entry({.rel = "X/clip9.mov", .finishedAt = "2023"}),
        entry({.rel = "X/clip1.mov", .finishedAt = "2025"}),
    });
    EXPECT_EQ(names(Catalog::query(index, "clip", 1)), (std::vector<std::string>{"clip1.mov(1)"}));
    EXPECT_EQ(names(Catalog::query(index, "clip", 200)),
              (std::vector<std::string>{"clip1.mov(1)", "clip2.mov(1)", "clip10.mov(1)", "clip9.mov(1)"}));
}

TEST(CatalogSearch, ALargerLimitKeepsTheEarlierHitsInOrder) {
    std::vector<CatalogEntry> entries;
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string((i * 37) % 60);
        entries.push_back(entry({.rel = (i % 3 ? "D/A00" : "D/x_a00") + n + ".mov",
                                 .drive = "Drive " + std::to_string(i % 4),
                                 .finishedAt = "2024-03-0" + std::to_string(i % 7)}));
    }
    const Catalog::SearchIndex search = Catalog::searchIndex(catalog(entries));
    const auto all = Catalog::query(search, "a00", 1000);
    for (const int limit : {1, 2, 5, 17, 40}) {
        const auto some = Catalog::query(search, "a00", limit);
        ASSERT_EQ(some.size(), static_cast<std::size_t>(limit));
        EXPECT_TRUE(std::equal(some.begin(), some.end(), all.begin())) << limit;
    }
}

TEST(CatalogSearch, TheSearchIndexKnowsWhichBuildItCameFrom) {
    const CatalogIndex index = catalog({entry({.rel = "X/a.mov"})});
    const Catalog::SearchIndex search = Catalog::searchIndex(index);
    EXPECT_TRUE(search.matches(index));
    CatalogIndex rebuilt = index;
    rebuilt.builtAt = momentFromEpoch(2000);
    EXPECT_FALSE(search.matches(rebuilt));
    EXPECT_EQ(search.index(), index);
}

TEST(CatalogSearch, KeyStorePacksComposedKeysAndMarksMissingOnes) {
    Catalog::KeyStore keys;
    keys.append(std::string("e\u0301"));
    keys.append(std::nullopt);
    keys.append(std::string("ab"));
    EXPECT_EQ(keys.at(0), "\u00e9");
    EXPECT_FALSE(keys.has(1));
    EXPECT_EQ(keys.length[1], -1);
    EXPECT_EQ(keys.start[2], 2);
    EXPECT_EQ(keys.at(2), "ab");
}

}  // namespace
}  // namespace marlox
