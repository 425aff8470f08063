#include "naming/PassedOverNames.h"

#include <gtest/gtest.h>

namespace PassedOverNames = marlox::PassedOverNames;

TEST(PassedOverNames, LitterRecordsMarkersScratchAndWorkingFilesByExactName) {
    struct Case {
        const char* name;
        bool passedOver;
    };
    const Case cases[] = {
        {".DS_Store", true}, {".marlox-card.json", true}, {".marlox-zidodev.json", true}, {".Trashes", true},
        {".fseventsd", true}, {".Spotlight-V100", true}, {".TemporaryItems", true}, {".hedge-enabled", true},
        {".hedge-x", true}, {".marlox-zidodev_writing_0001", true}, {".marlox-zidodev_writing_Ab12Cd", true},
        {".marlox-zidodev_speedtest", true}, {".marlox-zidodev_speedtests", true}, {".marlox-zidodev_wtest_1", true},
        {".marlox-zidodev_cardcheck_a", true}, {".ds_store", false}, {".cache", false}, {"DS_Store", false},
        {".Marlox-zidodev_writing_1", false}, {".marlox-zidodev_write", false}, {"A001.MOV", false},
        {"..marlox-card.json.U2xp3W", false},  // not a name this system makes
    };
    for (const Case& c : cases) EXPECT_EQ(PassedOverNames::isPassedOver(c.name), c.passedOver) << c.name;
}
