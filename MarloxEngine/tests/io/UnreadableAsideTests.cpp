#include "io/UnreadableAside.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempDir.h"

using marlox::momentFromEpoch;
using marlox::unreadableAsideStamp;
using marlox::unreadableAsideURL;

TEST(UnreadableAside, StampIsUtcWhateverTheZoneAndLocale) {
    struct Case {
        double epoch;
        const char* stamp;
    };
    const Case cases[] = {
        {0, "19700101T000000Z"},
        {1773479702.0, "20260314T091502Z"},
        {1773479702.999, "20260314T091502Z"},  // seconds round down
        {1773521999.0, "20260314T205959Z"},    // 24-hour clock
        {951782400.0, "20000229T000000Z"},
    };
    for (const char* tz : {"UTC", "America/Los_Angeles", "Asia/Kolkata"}) {
        marlox::test::ScopedEnv zone("TZ", tz);
        marlox::test::ScopedEnv lang("LANG", "ar_EG.UTF-8");
        ::tzset();
        for (const Case& c : cases) {
            const std::string s = unreadableAsideStamp(momentFromEpoch(c.epoch));
            EXPECT_EQ(s, c.stamp) << tz << " " << c.epoch;
            EXPECT_EQ(s.size(), 16u);
        }
    }
    ::tzset();
}

TEST(UnreadableAside, CountsUpWhileTaken) {
    marlox::test::TempDir dir;
    const auto file = dir.write("card-ledger.json", "{broken");
    const auto when = momentFromEpoch(1773479702.0);
    const auto base = dir / "card-ledger.json.unreadable-20260314T091502Z";

    EXPECT_EQ(unreadableAsideURL(file, when), base);
    dir.write(base.filename().string(), "x");
    EXPECT_EQ(unreadableAsideURL(file, when), dir / "card-ledger.json.unreadable-20260314T091502Z-2");
    std::filesystem::create_directory(dir / "card-ledger.json.unreadable-20260314T091502Z-2");  // a folder counts too
    const auto third = unreadableAsideURL(file, when);
    EXPECT_EQ(third, dir / "card-ledger.json.unreadable-20260314T091502Z-3");
    EXPECT_EQ(third.parent_path(), file.parent_path());

    // A second set-aside within the same second never reuses the first one's name.
    std::filesystem::rename(file, third);
    EXPECT_EQ(unreadableAsideURL(file, momentFromEpoch(1773479702.5)),
              dir / "card-ledger.json.unreadable-20260314T091502Z-4");
}
