#include "base/PathTable.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

using marlox::PathTable;
using marlox::TextPool;

// Texts that differ only at an edge (a prefix, a trailing slash, case, the empty text, composed
// against decomposed) are kept apart, and each keeps the id it was first given.
TEST(PathTable, TextsDifferingAtAnEdgeKeepTheirOwnIds) {
    const std::vector<std::string> texts{"",      "A001/C001.mov", "A001/C001.mo", "A001/C001.mov/", "a001/c001.mov",
                                         "A001/", "Caf\xC3\xA9.mov", "Cafe\xCC\x81.mov", std::string("a\0b", 3)};
    PathTable table;
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(table.intern(texts[i]), i) << i;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(table.intern(texts[i]), i) << i;
        EXPECT_EQ(table.find(texts[i]), i) << i;
        EXPECT_EQ(table.text(static_cast<PathTable::Id>(i)), texts[i]) << i;
    }
    EXPECT_EQ(table.size(), texts.size());
    EXPECT_EQ(table.find("A001"), std::nullopt);
    EXPECT_EQ(PathTable().find(""), std::nullopt);
}

// The index is rebuilt as it grows: every text is still found, under its first id.
TEST(PathTable, ManyPathsAreFoundAfterTheTableGrows) {
    PathTable table;
    constexpr int count = 50'000;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(table.intern(fmt::format("DCIM/{:03}MEDIA/IMG_{:06}.JPG", 100 + i / 1000, i)), i);
    for (int i = count - 1; i >= 0; i -= 7) {
        const std::string path = fmt::format("DCIM/{:03}MEDIA/IMG_{:06}.JPG", 100 + i / 1000, i);
        EXPECT_EQ(table.find(path), i);
        EXPECT_EQ(table.text(static_cast<PathTable::Id>(i)), path);
    }
    EXPECT_EQ(table.find("DCIM/100MEDIA/IMG_050000.JPG"), std::nullopt);
    EXPECT_EQ(table.size(), static_cast<std::size_t>(count));
}

TEST(TextPool, EqualTextsAreHeldApartAndEmptyOnesKeepTheirPlace) {
    TextPool pool;
    EXPECT_EQ(pool.add("abc"), 0u);
    EXPECT_EQ(pool.add(""), 1u);
    EXPECT_EQ(pool.add("abc"), 2u);
    EXPECT_EQ(pool.add(""), 3u);
    EXPECT_EQ(pool.text(0), "abc");
    EXPECT_EQ(pool.text(1), "");
    EXPECT_EQ(pool.text(2), "abc");
    EXPECT_EQ(pool.text(3), "");
    EXPECT_EQ(pool.size(), 4u);
}
