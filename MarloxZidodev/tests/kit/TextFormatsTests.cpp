#include "kit/TextFormats.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/ScopedStrings.h"

using namespace marlox;
using namespace marlox::kit;

namespace {

// The application language chosen through strings tables the test ships (English always).
struct Interface {
    explicit Interface(const std::string& code, std::map<std::string, std::string> entries = {})
        : strings({{"en", {}}, {code, std::move(entries)}}, code) {}
    test::ScopedStrings strings;
};

const Moment kMoment = momentFromEpoch(1'782'853'620);  // 2026-06-30 21:07 UTC; tests run in UTC

}  // namespace

TEST(TextFormats, PercentFollowsTheInterfaceLanguage) {
    struct Case {
        std::string language;
        double fraction;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"en", 0.5, u"50%"},
        {"en", 0.005, u"1%"},  // halves away from zero
        {"en", 0.004, u"0%"},
        {"en", 0.285, u"29%"},  // decimal halves: 0.285 × 100 is 28.5, not 28.4999…
        {"en", -0.005, u"-1%"},
        {"en", 12.345, u"1,235%"},
        {"de", 0.5, u"50\u00A0%"},
        {"de", 12.345, u"1.235\u00A0%"},
        {"fr", 0.5, u"50\u00A0%"},
        {"fr", 12.345, u"1\u202F235\u00A0%"},
        {"tr", 0.5, u"%50"},
        {"tr", 0.005, u"%1"},
        {"ja", 0.5, u"50%"},
        {"ar", 0.5, u"\u0665\u0660\u066A\u061C"},
        {"ar", 12.345, u"\u0661\u066C\u0662\u0663\u0665\u066A\u061C"},
    };
    for (const auto& c : cases) {
        Interface in(c.language);
        EXPECT_EQ(formatPercent(c.fraction), QString::fromStdU16String(c.expected)) << c.language << " " << c.fraction;
    }
}

TEST(TextFormats, DatesUseTheFixedPatternInEnglishAndTheLanguagesOwnElsewhere) {
    struct Case {
        std::string language;
        std::string format, skeleton;
        std::optional<icu::Locale> locale;
        std::u16string expected;
    };
    const icu::Locale posix("en_US_POSIX"), gb("en_GB");
    const std::vector<Case> cases = {
        {"en", "d MMM", "dMMM", posix, u"30 Jun"},
        {"en-GB", "d MMM yyyy HH:mm", "dMMMyyyyHHmm", gb, u"30 Jun 2026 21:07"},
        {"en", "EEE, MMM d", "EEEMMMd", std::nullopt, u"Tue, Jun 30"},  // the process default: C.UTF-8 is POSIX English
        // Other languages ignore the fixed pattern and the locale given for English.
        {"de", "d MMM", "dMMM", posix, u"30. Juni"},
        {"de", "d MMM HH:mm", "dMMMHHmm", posix, u"30. Juni, 21:07"},
        {"fr", "d MMM yyyy HH:mm", "dMMMyyyyHHmm", posix, u"30 juin 2026, 21:07"},
        {"fr", "EEE, MMM d", "EEEMMMd", gb, u"mar. 30 juin"},
        {"tr", "d MMM", "dMMM", posix, u"30 Haz"},
        {"tr", "EEE, MMM d", "EEEMMMd", posix, u"30 Haziran Sal"},
        {"ja", "d MMM", "dMMM", posix, u"6\u670830\u65E5"},
        {"ja", "d MMM yyyy HH:mm", "dMMMyyyyHHmm", posix, u"2026\u5E746\u670830\u65E5 21:07"},
        {"ar", "d MMM", "dMMM", posix, u"\u0663\u0660 \u064A\u0648\u0646\u064A\u0648"},
    };
    for (const auto& c : cases) {
        Interface in(c.language);
        const AppDateFormatter formatter = makeAppDateFormatter(c.format, c.skeleton, c.locale);
        EXPECT_EQ(formatter.string(kMoment), QString::fromStdU16String(c.expected))
            << c.language << " " << c.skeleton << " pattern " << formatter.pattern().toStdString();
    }
    Interface german("de");
    EXPECT_EQ(makeAppDateFormatter("d MMM", "dMMM", posix).pattern(), "d. MMM");
    EXPECT_STREQ(makeAppDateFormatter("d MMM", "dMMM", posix).locale().getLanguage(), "de");
}

TEST(TextFormats, ShortDurations) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, QString>> cases = {
        {0, u"\u2014"_qs}, {-3, u"\u2014"_qs},   {nan, u"\u2014"_qs}, {inf, u"\u2014"_qs}, {-inf, u"\u2014"_qs},
        {0.4, "0:00"},     {0.5, "0:01"},        {7, "0:07"},         {59.4, "0:59"},      {59.5, "1:00"},
        {725, "12:05"},    {3599, "59:59"},      {3599.5, "1h 00m"},  {3600, "1h 00m"},    {7265, "2h 01m"},
        {7319, "2h 01m"},  {360000, "100h 00m"},
    };
    for (const auto& [seconds, expected] : cases) EXPECT_EQ(formatDurationShort(seconds), expected) << seconds;

    Interface german("de", {{"%lldh %@m", "%lld Std. %@ Min."}});
    EXPECT_EQ(formatDurationShort(7265), "2 Std. 01 Min.");
    EXPECT_EQ(formatDurationShort(725), "12:05");
}

TEST(TextFormats, MiddleTruncationCountsCharacters) {
    const std::vector<std::tuple<QString, int, QString>> cases = {
        {"abcdefghijklmnop", 10, u"abcde\u2026mnop"_qs},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghijk", 10, u"abcde\u2026hijk"_qs},
        {"abc", 1, u"\u2026"_qs},
        {"abcd", 2, u"a\u2026"_qs},
        {"abcd", 3, u"ab\u2026"_qs},  // head ⌈2 × 0.55⌉ = 2, no tail
        {"abcdef", 4, u"ab\u2026f"_qs},
        {"", 5, ""},
        // A character is what a reader sees: combining marks, emoji sequences and flags stay whole.
        {u"e\u0301e\u0301e\u0301e\u0301e\u0301"_qs, 5, u"e\u0301e\u0301e\u0301e\u0301e\u0301"_qs},
        {u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"_qs, 5, u"e\u0301e\u0301e\u0301\u2026e\u0301"_qs},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467AB\U0001F1E9\U0001F1EA"_qs, 4,
         u"\U0001F468\u200D\U0001F469\u200D\U0001F467AB\U0001F1E9\U0001F1EA"_qs},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467ABC\U0001F1E9\U0001F1EA"_qs, 4,
         u"\U0001F468\u200D\U0001F469\u200D\U0001F467A\u2026\U0001F1E9\U0001F1EA"_qs},
    };
    for (const auto& [text, limit, expected] : cases)
        EXPECT_EQ(truncateMiddle(text, limit), expected) << text.toStdString() << " / " << limit;
}

TEST(TextFormats, VolumeKindNamesAreLocalised) {
    const std::vector<std::pair<VolumeKind, QString>> english = {
        {VolumeKind::sdcard, "SD Card"},    {VolumeKind::usb, "USB"},         {VolumeKind::ssd, "SSD"},
        {VolumeKind::external, "External"}, {VolumeKind::network, "Network"}, {VolumeKind::system, "System"},
        {VolumeKind::cloud, "S3 Bucket"},
    };
    Interface en("en");
    for (const auto& [kind, name] : english) EXPECT_EQ(volumeKindDisplayName(kind), name);
    Interface german("de", {{"SD Card", "SD-Karte"}});
    EXPECT_EQ(volumeKindDisplayName(VolumeKind::sdcard), "SD-Karte");
    EXPECT_EQ(volumeKindDisplayName(VolumeKind::usb), "USB");
}
