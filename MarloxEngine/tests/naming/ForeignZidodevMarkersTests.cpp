#include "naming/ForeignZidodevMarkers.h"

#include <gtest/gtest.h>

#include "naming/CopyEngine.h"

namespace Markers = marlox::ForeignZidodevMarkers;

TEST(ForeignZidodevMarkers, RecognisesMarkersByExactName) {
    EXPECT_EQ(Markers::names(), (std::set<std::string, std::less<>>{".hedge-enabled"}));
    EXPECT_EQ(Markers::prefixes(), (std::vector<std::string>{".hedge-"}));

    struct Case {
        const char* name;
        bool marker;
    };
    const Case cases[] = {
        {".hedge-enabled", true},
        {".hedge-anything else", true},
        {".hedge-", true},
        {"hedge-enabled", false},   // without the leading dot
        {".Hedge-enabled", false},  // case-sensitive
        {".HEDGE-", false},
        {".hedge", false},          // the prefix without its hyphen
        {"", false},
        {"/Volumes/A/.hedge-enabled", false},  // a path is not a name
        {"x.hedge-enabled", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Markers::isMarker(c.name), c.marker) << c.name;
}

TEST(CopyEngine, SkipNames) {
    const auto& skip = marlox::CopyEngine::skipNames();
    for (const char* name : {".DS_Store", ".Spotlight-V100", ".Trashes", ".fseventsd", ".TemporaryItems",
                             ".marlox-zidodev.json", ".marlox-card.json"})
        EXPECT_TRUE(skip.contains(std::string_view(name))) << name;
    EXPECT_EQ(skip.size(), 7u);
    for (const char* name : {".ds_store", "DS_Store", ".DS_Store ", ".trashes", "marlox-card.json"})
        EXPECT_FALSE(skip.contains(std::string_view(name))) << name;
}
