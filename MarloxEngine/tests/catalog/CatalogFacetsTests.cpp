#include "catalog/CatalogFacets.h"

#include <gtest/gtest.h>

#include "CatalogTestEntries.h"

namespace marlox {
namespace {

using test::entry;
using Option = CatalogFacetOption;

TEST(CatalogFacets, RawValuesAndTheUnknownBucketsId) {
    std::vector<std::string> raw;
    for (const CatalogFacet f : CatalogFacet::allCases()) {
        raw.emplace_back(f.rawValue());
        EXPECT_EQ(CatalogFacet::fromRawValue(f.rawValue()), f);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"day", "camera", "reel", "codec", "production", "copies"}));
    EXPECT_EQ(CatalogFacet::fromRawValue("Day"), std::nullopt);
    EXPECT_EQ(CatalogFacet(CatalogFacet::reel).label(), "Reel");
    const Option unknown{std::nullopt, 1}, spelled{"unknown", 1};
    EXPECT_NE(unknown.id(), spelled.id());
    EXPECT_EQ(unknown.id().size(), 8u);
}

TEST(CatalogFacets, OptionsCountEachValueInItsOrderAndTheUnknownLast) {
    std::vector<CatalogEntry> entries{
        entry({.rel = "a/A010C001.MOV", .day = "2024-03-04"}),
        entry({.rel = "a/A002C001.MOV", .day = "2024-03-09"}),
        entry({.rel = "a/renamed.mov", .day = "2024-03-04", .sourceRel = "CARD/CLIP/B001C003_240101.MXF"}),
        entry({.rel = "a/notes.txt", .day = "2024-03-04"}),
    };
    entries[0].codec = "hvc1";
    entries[1].codec = "HEVC ";
    entries[2].codec = "mystery";
    entries[0].location.production = "";
    EXPECT_EQ(Catalog::facetOptions(entries, CatalogFacet::day, nullptr),
              (std::vector<Option>{{"2024-03-09", 1}, {"2024-03-04", 3}}));
    EXPECT_EQ(Catalog::facetOptions(entries, CatalogFacet::reel, nullptr),
              (std::vector<Option>{{"A002", 1}, {"A010", 1}, {"B001", 1}, {std::nullopt, 1}}));
    EXPECT_EQ(Catalog::facetOptions(entries, CatalogFacet::codec, nullptr),
              (std::vector<Option>{{"H.265 (HEVC)", 2}, {"mystery", 1}, {std::nullopt, 1}}));
    EXPECT_EQ(Catalog::facetOptions(entries, CatalogFacet::production, nullptr),
              (std::vector<Option>{{"", 1}, {std::nullopt, 3}}));
    for (const CatalogFacet f : {CatalogFacet::camera, CatalogFacet::copies})
        EXPECT_EQ(Catalog::facetOptions(entries, f, nullptr), (std::vector<Option>{{std::nullopt, 4}}));
    EXPECT_TRUE(Catalog::facetOptions({}, CatalogFacet::day, nullptr).empty());
}

TEST(CatalogFacets, CopiesValuesAndTheFilter) {
    // Drive counts 1, 2, 3 and 5 by name group; one entry left out of the copy index.
    std::vector<CatalogEntry> entries;
    const auto add = [&](const std::string& name, int drives, const std::string& day) {
        for (int d = 0; d < drives; ++d) {
            CatalogEntry e = entry({.rel = "x/" + name,
                                    .drive = "D" + std::to_string(d),
                                    .day = day,
                                    .transferId = name + std::to_string(d)});
            e.sizeBytes = 100;
            entries.push_back(e);
        }
    };
    add("A001C001.MOV", 1, "2024-03-04");
    add("A001C002.MOV", 2, "2024-03-04");
    add("A001C003.MOV", 3, "2024-03-04");
    add("B001C001.MOV", 5, "2024-03-09");
    CatalogIndex index;
    index.entries = entries;
    const CatalogCopyIndex copies = Catalog::copyIndex(index);
    const CatalogEntry stranger = entry({.rel = "x/A001C009.MOV", .transferId = "other"});
    std::vector<CatalogEntry> listed = entries;
    listed.push_back(stranger);
    EXPECT_EQ(Catalog::facetOptions(listed, CatalogFacet::copies, &copies),
              (std::vector<Option>{{"1", 1}, {"2", 2}, {"3+", 8}, {std::nullopt, 1}}));
    EXPECT_EQ(Catalog::facetValueLabel("1", CatalogFacet::copies), "1 drive");
    EXPECT_EQ(Catalog::facetValueLabel("2", CatalogFacet::copies), "2 drives");
    EXPECT_EQ(Catalog::facetValueLabel("3+", CatalogFacet::copies), "3 or more drives");
    EXPECT_EQ(Catalog::facetValueLabel(std::nullopt, CatalogFacet::copies), "unknown");
    EXPECT_EQ(Catalog::facetValueLabel("7", CatalogFacet::copies), "7");
    EXPECT_EQ(Catalog::facetValueLabel("3+", CatalogFacet::reel), "3+");

    const auto count = [&](const CatalogFilter& filter) { return Catalog::apply(filter, listed, &copies).size(); };
    EXPECT_EQ(count({{{CatalogFacet::day, "2024-03-04"}, {CatalogFacet::reel, "A001"}}}),
              6u);  // the stranger has day 2024-03-01
    EXPECT_EQ(count({{{CatalogFacet::day, "2024-03-04"}, {CatalogFacet::reel, "A001"}, {CatalogFacet::copies, "3+"}}}),
              3u);
    EXPECT_EQ(count({{{CatalogFacet::copies, std::nullopt}}}), 1u);
    EXPECT_EQ(count({{{CatalogFacet::production, std::nullopt}}}), listed.size());
    EXPECT_FALSE((CatalogFilter{{{CatalogFacet::production, std::nullopt}}}.isEmpty()));
    EXPECT_EQ(count({{{CatalogFacet::reel, "A002"}}}), 0u);
}

TEST(CatalogFacets, TheEmptyFilterChangesNothing) {
    std::vector<CatalogEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(entry({.rel = "x/A00" + std::to_string(i % 4) + ".mov", .transferId = std::to_string(i)}));
    CatalogIndex index;
    index.entries = entries;
    const CatalogCopyIndex copies = Catalog::copyIndex(index);
    EXPECT_TRUE(CatalogFilter{}.isEmpty());
    EXPECT_EQ(Catalog::apply(CatalogFilter{}, entries, &copies), entries);
    EXPECT_EQ(Catalog::apply(CatalogFilter{}, entries, nullptr), entries);
    EXPECT_TRUE(Catalog::apply(CatalogFilter{}, {}, nullptr).empty());
}

}  // namespace
}  // namespace marlox
