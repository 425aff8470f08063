#include "catalog/CatalogListing.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CatalogTestEntries.h"

namespace marlox {
namespace {

using test::entry;

TEST(CatalogListing, TotalsCountOnlyKnownSensibleValues) {
    EXPECT_EQ(Catalog::summary({}), (CatalogSummary{0, 0, 0, 0, 0}));
    EXPECT_TRUE(Catalog::summary({}).sizeIsComplete());
    std::vector<CatalogEntry> entries(6, entry({.rel = "a"}));
    const std::vector<std::optional<double>> durations{
        1.5, -1, std::numeric_limits<double>::infinity(), std::nan(""), std::nullopt, 0};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].durationSec = durations[i];
    entries[0].sizeBytes = 100;
    entries[1].sizeBytes = std::numeric_limits<std::int64_t>::max();  // a hostile record: no wrap-around
    const CatalogSummary s = Catalog::summary(entries);
    EXPECT_EQ(s, (CatalogSummary{6, 1.5, 2, std::numeric_limits<std::int64_t>::max(), 2}));
    EXPECT_FALSE(s.sizeIsComplete());
}

TEST(CatalogListing, AllDrivesOrderFacetsShownAndRestoreWants) {
    CatalogIndex index;
    index.entries = {entry({.rel = "b/clip10.mov", .drive = "Drive 10", .day = "2024-03-04"}),
                     entry({.rel = "b/clip2.mov", .drive = "Drive 10", .day = "2024-03-04"}),
                     entry({.rel = "a/clip1.mov", .drive = "drive 2", .day = "2024-03-04"}),
                     entry({.rel = "z/old.mov", .drive = "A", .day = "2024-03-01"})};
    std::vector<std::string> order;
    for (const auto& e : Catalog::allDrivesEntries(index)) order.push_back(e.location.destName + " " + e.rel);
    EXPECT_EQ(order, (std::vector<std::string>{"drive 2 a/clip1.mov", "Drive 10 b/clip2.mov", "Drive 10 b/clip10.mov",
                                               "A z/old.mov"}));

    const CatalogCopyIndex copies = Catalog::copyIndex(index);
    const std::vector<CatalogFacet> four{CatalogFacet::day, CatalogFacet::reel, CatalogFacet::codec,
                                         CatalogFacet::production};
    EXPECT_EQ(Catalog::shownFacets(index.entries, nullptr), four);
    EXPECT_EQ(Catalog::shownFacets({}, &copies).back(), CatalogFacet::copies);
    EXPECT_FALSE(Catalog::carriesTimecode(index.entries));
    EXPECT_EQ(Catalog::timecode(index.entries[0]), std::nullopt);

    std::vector<CatalogEntry> picked = index.entries;
    picked.push_back(entry({.rel = "elsewhere/clip2.mov", .drive = "B"}));
    const TimelineWants wants = Catalog::restoreWants(picked);
    EXPECT_EQ(wants.format, TimelineFormat::edl);
    std::vector<std::string> events;
    for (const auto& e : wants.events) {
        events.push_back(e.clipName.value_or("?"));
        EXPECT_EQ(e.reel, std::nullopt);
        EXPECT_EQ(e.sourceIn, std::nullopt);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"clip1.mov", "clip2.mov", "clip10.mov", "old.mov"}));
    EXPECT_EQ(wants.names.size(), 4u);
    EXPECT_TRUE(wants.reels.empty());
    EXPECT_EQ(
        wants.unparsedLines + wants.unreadElements + wants.disabledItems + wants.generatedItems + wants.unnamedEvents,
        0);
}

}  // namespace
}  // namespace marlox
