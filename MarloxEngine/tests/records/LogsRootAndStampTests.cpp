#include "records/Logs.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "ScopedTimeZone.h"

namespace marlox {
namespace {

using test::ScopedEnv;

TEST(LogsRootTests, DefaultRootIsUnderTheDataHome) {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(Logs::defaultLogsRoot(), std::filesystem::path("/srv/data/Marlox Vudoduz/logs"));
}

TEST(LogsRootTests, WithoutDataHomeTheRootIsBuiltFromHome) {
    ScopedEnv home("HOME", "/home/someone");
    for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{""},
                                             std::optional<std::string>{"relative/path"}}) {
        ScopedEnv data("XDG_DATA_HOME", value);
        EXPECT_EQ(Logs::defaultLogsRoot(), std::filesystem::path("/home/someone/.local/share/Marlox Vudoduz/logs"));
    }
}

TEST(LogsRootTests, IsoDropsTheFraction) {
    struct Case {
        double epoch;
        const char* expected;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1714563000.0, "2024-05-01T11:30:00Z"},
        {1714563000.999, "2024-05-01T11:30:00Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {951782400.0, "2000-02-29T00:00:00Z"},
        {253402300799.9, "9999-12-31T23:59:59Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(Logs::iso(momentFromEpoch(c.epoch)), c.expected) << c.epoch;
}

TEST(LogsRootTests, IsoIgnoresTheUsersZone) {
    const Moment moment = momentFromEpoch(1714563000.25);
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles", "Asia/Kathmandu"}) {
        test::ScopedTimeZone tz(zone);
        EXPECT_EQ(Logs::iso(moment), "2024-05-01T11:30:00Z") << zone;
    }
}

}  // namespace
}  // namespace marlox
