#include "text/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/dtptngen.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "base/AsciiText.h"
#include "base/CivilDate.h"
#include "text/EngineText.h"
#include "text/LocalizationTable.h"

namespace marlox {
namespace {

UDate toUDate(Moment moment) { return epochSeconds(moment) * 1000.0; }

icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// A calendar field, 0 when ICU cannot give it.
int field(icu::Calendar& calendar, UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = calendar.get(f, status);
    return U_SUCCESS(status) ? value : 0;
}

std::unique_ptr<icu::GregorianCalendar> calendarAt(Moment moment) {
    auto calendar = Clock::calendar();
    if (!calendar) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(moment), status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(std::string_view pattern, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern), locale, status);
    if (U_FAILURE(status)) return nullptr;
    status = U_ZERO_ERROR;
    auto* calendar = new icu::GregorianCalendar(icu::TimeZone::createDefault(), locale, status);
    if (U_FAILURE(status)) {
        delete calendar;
        return nullptr;
    }
    formatter->adoptCalendar(calendar);
    return formatter;
}

std::string write(const icu::DateFormat* formatter, Moment moment) {
    if (!formatter) return {};
    icu::UnicodeString out;
    formatter->format(toUDate(moment), out);
    return toUtf8(out);
}

ReportLanguage orAppLanguage(std::optional<ReportLanguage> language) {
    return language ? *language : ReportLanguage(EngineLocalization::appLanguage());
}

using CivilDate::daysFromCivil;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of `count` ASCII digits at `at`, or -1.
int digits(std::string_view s, std::size_t at, std::size_t count) {
    if (at + count > s.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(s[i])) return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// The tz database's name for the zone at a moment (CET, IST); ICU carries none of these, so it
// comes from the C library. None when the C library's zone is not the one ICU uses, and for the
// numeric names ("+04") the database gives zones that have no letters.
std::optional<std::string> zoneAbbreviation(Moment moment, int offsetSeconds) {
    const auto t = static_cast<std::time_t>(std::floor(epochSeconds(moment)));
    std::tm local{};
    if (!localtime_r(&t, &local) || local.tm_gmtoff != offsetSeconds || !local.tm_zone) return std::nullopt;
    std::string name = local.tm_zone;
    if (name.empty() || name[0] == '+' || name[0] == '-') return std::nullopt;
    return name;
}

// The first `count` user-perceived characters.
std::string prefixCharacters(std::string_view text, int32_t count) {
    const icu::UnicodeString s = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return toUtf8(s.tempSubString(0, count));
    it->setText(s);
    int32_t end = it->first();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    return toUtf8(s.tempSubString(0, end));
}

}  // namespace

nlohmann::json EffectiveDatePrefs::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    if (overrideEpoch) json["overrideEpoch"] = *overrideEpoch;
    if (rolloverMinutes) json["rolloverMinutes"] = *rolloverMinutes;
    return json;
}

std::optional<EffectiveDatePrefs> EffectiveDatePrefs::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    EffectiveDatePrefs prefs;
    if (auto it = json.find("overrideEpoch"); it != json.end() && it->is_number()) prefs.overrideEpoch = it->get<double>();

    if (auto it = json.find("rolloverMinutes"); it != json.end()) {
        if (it->is_number_unsigned()) {
            if (it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                prefs.rolloverMinutes = static_cast<std::int64_t>(it->get<std::uint64_t>());
        } else if (it->is_number_integer()) {
            prefs.rolloverMinutes = it->get<std::int64_t>();
        } else if (it->is_number_float()) {
            // A whole number written as a double still counts as an integer.
            const double d = it->get<double>();
            if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                prefs.rolloverMinutes = static_cast<std::int64_t>(d);
        }
    }
    if (!prefs.rolloverMinutes) {
        if (auto it = json.find("fourAMRollover"); it != json.end() && it->is_boolean() && it->get<bool>())
            prefs.rolloverMinutes = fourAM.rolloverMinutes;
    }
    return prefs;
}

namespace Clock {

std::unique_ptr<icu::GregorianCalendar> calendar() {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern, const icu::Locale& locale) {
    return makeFormatter(pattern, locale);
}

Moment effectiveDate(const EffectiveDatePrefs& prefs, Moment now) {
    if (prefs.overrideEpoch) return momentFromEpoch(*prefs.overrideEpoch);
    if (!prefs.rolloverMinutes) return now;
    auto calendar = calendarAt(now);
    const std::int64_t minutes = calendar ? field(*calendar, UCAL_HOUR_OF_DAY) * 60 + field(*calendar, UCAL_MINUTE) : 0;
    if (minutes >= *prefs.rolloverMinutes || !calendar) return now;

    UErrorCode status = U_ZERO_ERROR;
    const UDate before = calendar->getTime(status);
    calendar->add(UCAL_DATE, -1, status);
    const UDate after = calendar->getTime(status);
    if (U_FAILURE(status)) return now;
    // The calendar keeps whole milliseconds; shift `now` by the whole-millisecond step so any
    // finer part of it survives.
    return now + std::chrono::duration<double>(std::round(after - before) / 1000.0);
}

std::string dayBucket(Moment moment) {
    auto calendar = calendarAt(moment);
    if (!calendar) return "0000-00-00";
    return fmt::format("{:04d}-{:02d}-{:02d}", field(*calendar, UCAL_YEAR), field(*calendar, UCAL_MONTH) + 1,
                       field(*calendar, UCAL_DATE));
}

std::string localDayBucket(std::string_view iso) {
    if (auto stamp = date(iso, StampForm::internet)) return dayBucket(stamp->moment());
    return prefixCharacters(iso, 10);
}

std::string localStamp(std::string_view iso) {
    const auto stamp = date(iso, StampForm::internet);
    if (!stamp) return std::string(iso);
    const Moment moment = stamp->moment();
    const auto formatter = makeFormatter("yyyy-MM-dd HH:mm:ss", icu::Locale("en_US_POSIX"));
    const std::string wall = write(formatter.get(), moment);

    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(toUDate(moment), false, raw, dst, status);
    const int offset = U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
    const int s = std::abs(offset);
    const std::string utc = fmt::format("UTC{}{:02d}:{:02d}", offset >= 0 ? "+" : "-", s / 3600, s % 3600 / 60);

    const auto abbreviation = zoneAbbreviation(moment, offset);
    if (abbreviation && !abbreviation->starts_with("GMT") && !abbreviation->starts_with("UTC"))
        return fmt::format("{} {} ({})", wall, *abbreviation, utc);
    return fmt::format("{} {}", wall, utc);
}

std::optional<StampTime> date(std::string_view s, StampForm form) {
    const bool internet = form == StampForm::internet;
    if (s.size() < 20 || (!internet && s.size() != 20)) return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return std::nullopt;
    if (s[10] != 'T' && !(internet && s[10] == 't')) return std::nullopt;
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    if (year < (internet ? 0 : 1584) || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > (internet ? 60 : 59))
        return std::nullopt;
    if (day > (internet ? daysInMonth(year, month) : 31)) return std::nullopt;

    std::size_t at = 19;
    std::int32_t nanoseconds = 0;
    if (internet && s[at] == '.') {
        std::int32_t scale = 100'000'000;
        const std::size_t first = ++at;
        for (; at < s.size() && isDigit(s[at]); ++at, scale /= 10) nanoseconds += (s[at] - '0') * scale;
        if (at == first) return std::nullopt;
    }
    if (at >= s.size()) return std::nullopt;
    int offsetSeconds = 0;
    if (s[at] == 'Z' || (internet && s[at] == 'z')) {
        ++at;
    } else if (internet && (s[at] == '+' || s[at] == '-')) {
        const int oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59 || s[at + 3] != ':') return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size()) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return StampTime{days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds, nanoseconds};
}

std::string isoSeconds(Moment moment) {
    using namespace std::chrono;
    // Years 0000 to 9999 fit the four-digit form; a moment that is not a number writes the epoch.
    constexpr double first = -62167219200.0, last = 253402300799.0;
    double count = std::floor(epochSeconds(moment));
    if (std::isnan(count)) count = 0;
    count = std::clamp(count, first, last);
    const sys_seconds whole{seconds(static_cast<seconds::rep>(count))};
    const auto day = floor<days>(whole);
    const year_month_day date{day};
    const hh_mm_ss time{whole - day};
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", int(date.year()), unsigned(date.month()),
                       unsigned(date.day()), time.hours().count(), time.minutes().count(), time.seconds().count());
}

}  // namespace Clock

std::optional<ClockFormat> ClockFormat::fromRawValue(std::string_view stored) {
    if (stored == "twelveHour") return twelveHour;
    if (stored == "twentyFourHour") return twentyFourHour;
    return std::nullopt;
}

ClockFormat ClockFormat::from(std::string_view stored) {
    return stored == "twentyFourHour" ? twentyFourHour : twelveHour;
}

std::optional<ClockFormat> ClockFormat::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

std::string ClockFormat::label() const { return EngineText(std::string(labelKey()), {}).app(); }

std::string ClockFormat::example() const {
    auto calendar = Clock::calendar();
    if (!calendar) return std::string(exampleFallback());
    calendar->clear();
    calendar->set(2026, UCAL_JANUARY, 1, 13, 5, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate when = calendar->getTime(status);
    const auto formatter = ClockFormat::formatter(timePattern(), std::nullopt);
    if (U_FAILURE(status) || !formatter) return std::string(exampleFallback());
    return write(formatter.get(), momentFromEpoch(when / 1000.0));
}

std::string ClockFormat::time(Moment moment, bool seconds, std::optional<ReportLanguage> language) const {
    const auto f = formatter(seconds ? timeWithSecondsPattern() : timePattern(), language);
    return write(f.get(), moment);
}

std::string ClockFormat::stamp(Moment moment, bool seconds, std::optional<ReportLanguage> language) const {
    const std::string pattern =
        fmt::format("yyyy-MM-dd '\u00B7' {}", seconds ? timeWithSecondsPattern() : timePattern());
    return write(formatter(pattern, language).get(), moment);
}

std::string ClockFormat::dateTime(Moment moment, std::optional<ReportLanguage> language) const {
    return write(formatter(fmt::format("yyyy-MM-dd {}", timePattern()), language).get(), moment);
}

icu::Locale ClockFormat::dateLocale(std::optional<ReportLanguage> language) {
    icu::Locale locale = orAppLanguage(language).locale();
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    locale.setKeywordValue("calendar", "gregorian", status);
    return locale;
}

std::string ClockFormat::wordDate(Moment moment, std::string_view englishPattern, std::string_view skeleton,
                                  std::optional<ReportLanguage> language) {
    const ReportLanguage lang = orAppLanguage(language);
    std::string pattern(englishPattern);
    if (lang.language() != Language::en) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(dateLocale(lang), status));
        if (U_SUCCESS(status)) {
            const icu::UnicodeString best = generator->getBestPattern(fromUtf8(skeleton), status);
            if (U_SUCCESS(status) && !best.isEmpty()) pattern = toUtf8(best);
        }
    }
    return write(formatter(pattern, lang).get(), moment);
}

std::unique_ptr<icu::SimpleDateFormat> ClockFormat::formatter(std::string_view pattern,
                                                              std::optional<ReportLanguage> language) {
    return makeFormatter(pattern, dateLocale(orAppLanguage(language)));
}

namespace FastISO8601 {

std::optional<Moment> date(std::string_view text) {
    const auto stamp = Clock::date(AsciiText::trimmingWhitespace(text), Clock::StampForm::utcSeconds);
    return stamp ? std::optional(stamp->moment()) : std::nullopt;
}

}  // namespace FastISO8601

}  // namespace marlox
