#include "text/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <unicode/timezone.h>

#include "ScopedEnv.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"
#include "text/LocalizationTable.h"

using marlox::Clock::dayBucket;
using marlox::Clock::effectiveDate;
using marlox::Clock::localDayBucket;
using marlox::Clock::localStamp;
using marlox::ClockFormat;
using marlox::EffectiveDatePrefs;
using marlox::epochSeconds;
using marlox::Language;
using marlox::Moment;
using marlox::momentFromEpoch;
using marlox::ReportLanguage;
namespace FastISO8601 = marlox::FastISO8601;
using marlox::test::ScopedTimeZone;

namespace marlox::Clock {
void PrintTo(const StampTime& t, std::ostream* out) { *out << t.seconds << " s + " << t.nanoseconds << " ns"; }
}  // namespace marlox::Clock

namespace {

Moment utc(const char* stamp) {
    const auto moment = FastISO8601::date(stamp);
    EXPECT_TRUE(moment) << stamp;
    return moment.value_or(Moment{});
}

const ReportLanguage kEnglish = ReportLanguage::english();

bool hasOnlyLatinDigits(const std::string& s) {
    // Arabic-Indic (U+0660…) and extended Arabic-Indic (U+06F0…) digits are two-byte sequences D9 A0–A9 / DB B0–B9.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        if ((a == 0xD9 && b >= 0xA0 && b <= 0xA9) || (a == 0xDB && b >= 0xB0 && b <= 0xB9)) return false;
    }
    return s.find_first_of("0123456789") != std::string::npos;
}

}  // namespace

TEST(FastISO8601, ReadsExactUtcStamps) {
    struct Case {
        const char* text;
        double seconds;
    };
    const std::vector<Case> good = {
        {"2026-01-01T00:00:00Z", 1'767'225'600},
        {" 2026-01-01T00:00:00Z", 1'767'225'600},
        {"2026-01-01T00:00:00Z\n", 1'767'225'600},
        {"\t2026-01-01T00:00:00Z\r\n ", 1'767'225'600},
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T12:34:56Z", 951'827'696},
        {"1584-01-01T00:00:00Z", -12'181'017'600},
        {"9999-12-31T23:59:59Z", 253'402'300'799},
        {"2025-02-31T00:00:00Z", 1'740'960'000},  // runs on to 3 March
    };
    for (const auto& c : good) {
        const auto moment = FastISO8601::date(c.text);
        ASSERT_TRUE(moment) << c.text;
        EXPECT_EQ(epochSeconds(*moment), c.seconds) << c.text;
    }
    for (const char* bad : {"2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00+00:00", "1583-12-31T00:00:00Z",
                            "2026-13-01T00:00:00Z", "2026-00-01T00:00:00Z", "2026-01-00T00:00:00Z",
                            "2026-01-32T00:00:00Z", "2026-01-01T24:00:00Z", "2026-01-01T00:60:00Z",
                            "2026-01-01T00:00:60Z", "2026-01-01t00:00:00Z", "2026-01-01T00:00:00z",
                            "2026-01-01 00:00:00Z", "2026-1-01T00:00:00Z", "+026-01-01T00:00:00Z",
                            "2026-01-01T00:00:00ZZ", "2026-01-01T00:00:0aZ", "", "  \n"})
        EXPECT_FALSE(FastISO8601::date(bad)) << '"' << bad << '"';
}

// Both forms over the same texts: where they part is fractions, offsets, letter case, the day's
// month, leap seconds and years before 1584.
TEST(Clock, StampsReadInEitherForm) {
    using marlox::Clock::StampForm;
    using marlox::Clock::StampTime;
    struct Case {
        const char* text;
        std::optional<StampTime> utcSeconds, internet;
    };
    const StampTime sample{1'773'222'067, 0};  // 2026-03-11T09:41:07Z
    const std::vector<Case> cases = {
        {"2026-03-11T09:41:07Z", sample, sample},
        {"2026-03-11T09:41:07.250Z", std::nullopt, StampTime{1'773'222'067, 250'000'000}},
        {"2026-03-11T09:41:07.1234567891Z", std::nullopt, StampTime{1'773'222'067, 123'456'789}},
        {"2026-03-11T11:41:07+02:00", std::nullopt, sample},
        {"2026-03-11T05:11:07-04:30", std::nullopt, sample},
        {"2026-03-11t09:41:07z", std::nullopt, sample},
        {"2024-02-29T00:00:00Z", StampTime{1'709'164'800, 0}, StampTime{1'709'164'800, 0}},
        {"2025-02-29T00:00:00Z", StampTime{1'740'787'200, 0}, std::nullopt},   // runs on to 1 March
        {"1900-02-29T00:00:00Z", StampTime{-2'203'891'200, 0}, std::nullopt},  // no leap day in 1900
        {"2026-04-31T00:00:00Z", StampTime{1'777'593'600, 0}, std::nullopt},
        {"2026-12-31T23:59:60Z", std::nullopt, StampTime{1'798'761'600, 0}},  // leap second
        {"1583-12-31T23:59:59Z", std::nullopt, StampTime{-12'181'017'601, 0}},
        {"2026-01-01T24:00:00Z", std::nullopt, std::nullopt},
        {"2026-01-01T00:00:61Z", std::nullopt, std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt, std::nullopt},
        {"2026-01-01T00:00:00+24:00", std::nullopt, std::nullopt},
        {"2026-01-01T00:00:00+01:60", std::nullopt, std::nullopt},
        {"2026-01-01T00:00:00+01", std::nullopt, std::nullopt},
        {"2026-01-01T00:00:00+0100", std::nullopt, std::nullopt},
        {"2026-01-01T00:00:00.Z", std::nullopt, std::nullopt},
        {"2026-01-01T00:00:00.5", std::nullopt, std::nullopt},
        {" 2026-01-01T00:00:00Z", std::nullopt, std::nullopt},
        {"2026-01-01T00:00:00Z ", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marlox::Clock::date(c.text, StampForm::utcSeconds), c.utcSeconds) << c.text;
        EXPECT_EQ(marlox::Clock::date(c.text, StampForm::internet), c.internet) << c.text;
    }
}

TEST(Clock, EffectiveDateRollsOverBeforeTheChosenTime) {
    ScopedTimeZone zone("Europe/Berlin");
    const Moment at0359 = utc("2026-03-10T02:59:30Z");  // 03:59:30 CET
    const Moment at0400 = utc("2026-03-10T03:00:00Z");
    const Moment midnight = utc("2026-03-09T23:00:00Z");
    const auto day = std::chrono::duration<double>(86'400);

    EXPECT_EQ(effectiveDate(EffectiveDatePrefs::fourAM, at0359), at0359 - day);
    EXPECT_EQ(effectiveDate(EffectiveDatePrefs::fourAM, at0400), at0400);
    EXPECT_EQ(effectiveDate(EffectiveDatePrefs{std::nullopt, 0}, midnight), midnight);
    EXPECT_EQ(effectiveDate(EffectiveDatePrefs{std::nullopt, 1}, midnight), midnight - day);
    EXPECT_EQ(effectiveDate(EffectiveDatePrefs::live, at0359), at0359);
    // A fixed date wins over the moment and the rollover.
    EXPECT_EQ(effectiveDate(EffectiveDatePrefs{1'700'000'000.5, 240}, at0359), momentFromEpoch(1'700'000'000.5));

    // Fractions of a millisecond survive the step back.
    const Moment fine = at0359 + std::chrono::duration<double>(0.000'25);
    EXPECT_EQ(effectiveDate(EffectiveDatePrefs::fourAM, fine), fine - day);

    // The step is one calendar day, not 24 hours: across the spring change it is 23 hours.
    const Moment afterChange = utc("2026-03-29T01:30:00Z");  // 03:30 CEST, the night clocks went forward
    EXPECT_EQ(effectiveDate(EffectiveDatePrefs::fourAM, afterChange), afterChange - std::chrono::duration<double>(23 * 3600));
    EXPECT_EQ(dayBucket(effectiveDate(EffectiveDatePrefs::fourAM, afterChange)), "2026-03-28");
}

TEST(Clock, DayKeysFollowTheLocalZone) {
    {
        ScopedTimeZone zone("Europe/Berlin");
        EXPECT_EQ(dayBucket(utc("2025-12-31T23:30:00Z")), "2026-01-01");  // 00:30 local
        EXPECT_EQ(dayBucket(utc("2025-12-31T22:59:59Z")), "2025-12-31");
    }
    {
        ScopedTimeZone zone("Africa/Johannesburg");  // UTC+02:00 all year
        EXPECT_EQ(localDayBucket("2026-01-01T23:30:00Z"), "2026-01-02");
        EXPECT_EQ(localDayBucket("2026-01-01T23:30:00.250Z"), "2026-01-02");
        EXPECT_EQ(localDayBucket("2026-01-02T00:30:00+03:00"), "2026-01-01");
        EXPECT_EQ(localDayBucket("2026-01-01T21:29:59-00:30"), "2026-01-01");
        EXPECT_EQ(localDayBucket("2026-01-01T21:30:00-00:30"), "2026-01-02");
        EXPECT_EQ(localDayBucket("2026-01-01T21:59:60Z"), "2026-01-02");  // a leap second: local midnight
    }
    ScopedTimeZone zone("UTC");
    struct Case {
        const char* stored;
        const char* key;
    };
    const std::vector<Case> unreadable = {
        {"yesterday at noon", "yesterday "},
        {"abc", "abc"},
        {"", ""},
        {"2026-02-30T10:00:00Z", "2026-02-30"},  // no such day
        {"2026-01-01T10:00:00", "2026-01-01"},   // no zone
        {"2026-01-01T10:00:00.Z", "2026-01-01"},
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
    };
    for (const auto& c : unreadable) EXPECT_EQ(localDayBucket(c.stored), c.key) << c.stored;
}

TEST(Clock, LocalStampNamesTheZone) {
    struct Case {
        const char* tz;
        const char* stored;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"Europe/Berlin", "2026-01-01T12:30:00Z", "2026-01-01 13:30:00 CET (UTC+01:00)"},
        {"Europe/Berlin", "2026-07-01T12:30:00.999Z", "2026-07-01 14:30:00 CEST (UTC+02:00)"},
        {"Asia/Kolkata", "2026-01-01T12:30:00Z", "2026-01-01 18:00:00 IST (UTC+05:30)"},
        {"America/St_Johns", "2026-01-01T12:30:00Z", "2026-01-01 09:00:00 NST (UTC-03:30)"},
        {"Europe/London", "2026-01-01T12:30:00Z", "2026-01-01 12:30:00 UTC+00:00"},  // "GMT"
        {"UTC", "2026-01-01T12:30:00+02:00", "2026-01-01 10:30:00 UTC+00:00"},
        {"Asia/Dubai", "2026-01-01T12:30:00Z", "2026-01-01 16:30:00 UTC+04:00"},  // no letters, only "+04"
        {"UTC", "not a stamp", "not a stamp"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        EXPECT_EQ(localStamp(c.stored), c.shown) << c.tz << " " << c.stored;
    }
}

TEST(EffectiveDatePrefs, ReadsLeniently) {
    struct Case {
        const char* json;
        EffectiveDatePrefs prefs;
    };
    const std::vector<Case> cases = {
        {R"({})", EffectiveDatePrefs::live},
        {R"({"fourAMRollover": true})", EffectiveDatePrefs::fourAM},
        {R"({"fourAMRollover": false})", EffectiveDatePrefs::live},
        {R"({"fourAMRollover": "yes"})", EffectiveDatePrefs::live},
        {R"({"rolloverMinutes": 90, "fourAMRollover": true})", {std::nullopt, 90}},
        {R"({"rolloverMinutes": "90"})", EffectiveDatePrefs::live},
        {R"({"rolloverMinutes": "90", "fourAMRollover": true})", EffectiveDatePrefs::fourAM},
        {R"({"rolloverMinutes": 90.0})", {std::nullopt, 90}},
        {R"({"rolloverMinutes": 90.5})", EffectiveDatePrefs::live},
        {R"({"rolloverMinutes": null})", EffectiveDatePrefs::live},
        {R"({"overrideEpoch": null, "rolloverMinutes": 0})", {std::nullopt, 0}},
        {R"({"overrideEpoch": 1767225600})", {1'767'225'600.0, std::nullopt}},
        {R"({"overrideEpoch": 1767225600.5, "rolloverMinutes": 240})", {1'767'225'600.5, 240}},
        {R"({"overrideEpoch": "1767225600"})", EffectiveDatePrefs::live},
    };
    for (const auto& c : cases) EXPECT_EQ(EffectiveDatePrefs::fromJson(nlohmann::json::parse(c.json)), c.prefs) << c.json;
    for (const char* notObject : {"null", "[]", "240", "\"fourAM\""})
        EXPECT_FALSE(EffectiveDatePrefs::fromJson(nlohmann::json::parse(notObject))) << notObject;
}

TEST(EffectiveDatePrefs, WritesOnlyWhatIsSetAndDropsTheRetiredKey) {
    EXPECT_EQ(EffectiveDatePrefs::live.toJson(), nlohmann::json::object());
    const auto migrated = EffectiveDatePrefs::fromJson(nlohmann::json::parse(R"({"fourAMRollover": true})"));
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->toJson(), nlohmann::json::parse(R"({"rolloverMinutes": 240})"));
    const EffectiveDatePrefs both{1'767'225'600.25, 30};
    EXPECT_EQ(EffectiveDatePrefs::fromJson(both.toJson()), both);
    EXPECT_FALSE(EffectiveDatePrefs::live.hasRollover());
    EXPECT_TRUE(EffectiveDatePrefs::fourAM.hasRollover());
}

TEST(ClockFormat, StoredNames) {
    EXPECT_EQ(ClockFormat::from("twentyFourHour"), ClockFormat::twentyFourHour);
    for (const char* other : {"twelveHour", "24h", "", "TwentyFourHour", "twentyfourhour", "twentyFourHour "})
        EXPECT_EQ(ClockFormat::from(other), ClockFormat::twelveHour) << other;
    EXPECT_EQ(ClockFormat::fromRawValue("twelveHour"), ClockFormat::twelveHour);
    EXPECT_FALSE(ClockFormat::fromRawValue("24h"));
    EXPECT_FALSE(ClockFormat::fromJson(nlohmann::json("TwelveHour")));
    EXPECT_FALSE(ClockFormat::fromJson(nlohmann::json(24)));
    for (ClockFormat f : ClockFormat::allCases()) EXPECT_EQ(ClockFormat::fromJson(f.toJson()), f);
    EXPECT_EQ(ClockFormat::allCases()[0], ClockFormat::standard());
}

TEST(ClockFormat, WritesTimesInTheDocumentLanguage) {
    ScopedTimeZone zone("Europe/Berlin");
    const Moment moment = utc("2026-01-01T12:05:09Z");  // 13:05:09 local
    const ClockFormat twelve = ClockFormat::twelveHour, twentyFour = ClockFormat::twentyFourHour;

    EXPECT_EQ(twelve.time(moment, false, kEnglish), "1:05 PM");
    EXPECT_EQ(twelve.time(moment, true, kEnglish), "1:05:09 PM");
    EXPECT_EQ(twentyFour.time(moment, false, kEnglish), "13:05");
    EXPECT_EQ(twentyFour.time(moment, true, kEnglish), "13:05:09");
    EXPECT_EQ(twelve.stamp(moment, false, kEnglish), "2026-01-01 \u00B7 1:05 PM");
    EXPECT_EQ(twentyFour.stamp(moment, true, kEnglish), "2026-01-01 \u00B7 13:05:09");
    EXPECT_EQ(twelve.dateTime(moment, kEnglish), "2026-01-01 1:05 PM");
    EXPECT_EQ(twentyFour.dateTime(moment, kEnglish), "2026-01-01 13:05");

    // The day period is the document's own word.
    EXPECT_EQ(twelve.time(moment, false, ReportLanguage(Language::ja)), "1:05 \u5348\u5F8C");
    // Latin digits and the Gregorian year in every language.
    for (Language l : {Language::ar, Language::fa, Language::th}) {
        const ReportLanguage lang(l);
        for (ClockFormat f : ClockFormat::allCases()) {
            const std::string stamp = f.stamp(moment, true, lang);
            EXPECT_TRUE(hasOnlyLatinDigits(stamp)) << l.rawValue() << ": " << stamp;
            EXPECT_EQ(stamp.rfind("2026-01-01 \u00B7 ", 0), 0u) << l.rawValue() << ": " << stamp;
        }
        EXPECT_EQ(twentyFour.time(moment, true, lang), "13:05:09") << l.rawValue();
    }
}

TEST(ClockFormat, DateLocaleForcesLatinDigitsAndGregorian) {
    for (Language l : Language::allCases()) {
        const icu::Locale locale = ClockFormat::dateLocale(ReportLanguage(l));
        UErrorCode status = U_ZERO_ERROR;
        std::string numbers, calendar;
        icu::StringByteSink<std::string> numbersSink(&numbers), calendarSink(&calendar);
        locale.getKeywordValue("numbers", numbersSink, status);
        locale.getKeywordValue("calendar", calendarSink, status);
        EXPECT_EQ(numbers, "latn") << l.rawValue();
        EXPECT_EQ(calendar, "gregorian") << l.rawValue();
        EXPECT_STREQ(locale.getLanguage(), ReportLanguage(l).locale().getLanguage()) << l.rawValue();
    }
}

TEST(ClockFormat, WordDates) {
    ScopedTimeZone zone("America/New_York");
    const Moment moment = utc("2026-01-01T18:00:00Z");  // Thursday 1 January, 13:00 local
    struct Case {
        Language language;
        const char* englishPattern;
        const char* skeleton;
        const char* written;
    };
    const std::vector<Case> cases = {
        {Language::en, "EEE, MMM d yyyy", "EEE MMM d yyyy", "Thu, Jan 1 2026"},
        {Language::en, "d MMM yyyy", "d MMM yyyy", "1 Jan 2026"},
        {Language::enGB, "EEE, MMM d yyyy", "EEE MMM d yyyy", "Thu, 1 Jan 2026"},
        {Language::fr, "EEE, MMM d yyyy", "EEE MMM d yyyy", "jeu. 1 janv. 2026"},
        {Language::de, "d MMM yyyy", "d MMM yyyy", "1. Jan. 2026"},
        {Language::ja, "d MMM yyyy", "d MMM yyyy", "2026\u5E741\u67081\u65E5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockFormat::wordDate(moment, c.englishPattern, c.skeleton, ReportLanguage(c.language)), c.written)
            << c.language.rawValue();
    for (Language l : {Language::ar, Language::fa, Language::th}) {
        const std::string written = ClockFormat::wordDate(moment, "d MMM yyyy", "d MMM yyyy", ReportLanguage(l));
        EXPECT_TRUE(hasOnlyLatinDigits(written)) << written;
        EXPECT_NE(written.find("2026"), std::string::npos) << l.rawValue() << ": " << written;
    }
}

TEST(ClockFormat, InterfaceLabelsExamplesAndTheApplicationLanguage) {
    marlox::test::TempDir resources;
    marlox::test::ScopedEnv env("MARLOX_RESOURCES", resources.path().string());
    marlox::EngineLocalization::reloadTables();
    EXPECT_EQ(ClockFormat(ClockFormat::twelveHour).label(), "12-hour");

    resources.write("en.lproj/Localizable.strings", "\"12-hour\" = \"12-hour clock\";\n\"24-hour\" = \"24-hour clock\";\n");
    marlox::EngineLocalization::reloadTables();
    EXPECT_EQ(ClockFormat(ClockFormat::twelveHour).label(), "12-hour clock");
    EXPECT_EQ(ClockFormat(ClockFormat::twentyFourHour).label(), "24-hour clock");

    // The example is 13:05 wherever the machine is.
    for (const char* tz : {"Pacific/Kiritimati", "America/Adak", "UTC"}) {
        ScopedTimeZone zone(tz);
        EXPECT_EQ(ClockFormat(ClockFormat::twelveHour).example(), "1:05 PM") << tz;
        EXPECT_EQ(ClockFormat(ClockFormat::twentyFourHour).example(), "13:05") << tz;
    }

    // No language means the application's.
    const ReportLanguage app(marlox::EngineLocalization::appLanguage());
    const Moment moment = utc("2026-06-30T21:07:00Z");
    for (ClockFormat f : ClockFormat::allCases()) {
        EXPECT_EQ(f.time(moment), f.time(moment, false, app));
        EXPECT_EQ(f.stamp(moment, true), f.stamp(moment, true, app));
        EXPECT_EQ(f.dateTime(moment), f.dateTime(moment, app));
    }
    EXPECT_EQ(ClockFormat::wordDate(moment, "d MMM yyyy", "d MMM yyyy"),
              ClockFormat::wordDate(moment, "d MMM yyyy", "d MMM yyyy", app));
    marlox::EngineLocalization::reloadTables();
}
