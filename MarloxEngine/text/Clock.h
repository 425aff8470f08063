#pragma once
// The day a moment belongs to for naming and day grouping, day keys, stored UTC stamps shown
// to people, and the user's 12/24-hour clock for documents. Every call builds its own calendar
// and formatter from the system's current time zone (ICU's default zone); any thread.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include "text/Language.h"

namespace marlox {

// A moment: seconds since 1970-01-01 00:00 UTC as a double on the system clock. Wider than the
// clock's own nanosecond ticks, so stamps back to 1584 fit; system_clock::now() converts to it.
using Moment = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

inline Moment momentFromEpoch(double seconds) { return Moment(std::chrono::duration<double>(seconds)); }
inline double epochSeconds(Moment moment) { return moment.time_since_epoch().count(); }

// Which day naming and grouping use: a fixed date, or a day that rolls over some minutes after
// local midnight. Part of the stored settings and of each batch of transfers.
struct EffectiveDatePrefs {
    std::optional<double> overrideEpoch;          // fixed shooting date, seconds since 1970 UTC
    std::optional<std::int64_t> rolloverMinutes;  // after local midnight; earlier counts as the day before

    static const EffectiveDatePrefs live;    // the calendar date of the moment
    static const EffectiveDatePrefs fourAM;  // rollover at 04:00

    bool hasRollover() const { return rolloverMinutes.has_value(); }
    friend bool operator==(const EffectiveDatePrefs&, const EffectiveDatePrefs&) = default;

    // {"overrideEpoch": …, "rolloverMinutes": …}, each only when present.
    nlohmann::json toJson() const;
    // Lenient per field, and reads the retired boolean "fourAMRollover" as a 04:00 rollover;
    // none only when the value is not an object.
    static std::optional<EffectiveDatePrefs> fromJson(const nlohmann::json& json);
};

inline constexpr EffectiveDatePrefs EffectiveDatePrefs::live{};
inline constexpr EffectiveDatePrefs EffectiveDatePrefs::fourAM{std::nullopt, 240};

namespace Clock {

// Gregorian calendar in the system's current time zone; null only if ICU cannot build one.
std::unique_ptr<icu::GregorianCalendar> calendar();

// The moment naming uses for `now`: the fixed date, or `now` one calendar day back when it falls
// before the rollover time. Not a start of day.
Moment effectiveDate(const EffectiveDatePrefs& prefs, Moment now);

// A new formatter for an ICU pattern in `locale`, with that locale's Gregorian calendar in the
// system's current zone; null only if ICU refuses the pattern.
std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern, const icu::Locale& locale);

// Local day key "yyyy-mm-dd".
std::string dayBucket(Moment moment);

// Local day key of a stored ISO-8601 stamp; an unreadable stamp gives its first ten characters.
std::string localDayBucket(std::string_view iso);

// A stored ISO-8601 stamp as local time with its zone, "2026-01-01 13:30:00 CET (UTC+01:00)";
// an unreadable stamp is returned as it is.
std::string localStamp(std::string_view iso);

// The ways an ISO-8601 stamp may be written.
enum class StampForm : std::uint8_t {
    // Exactly "YYYY-MM-DDTHH:MM:SSZ", year 1584 or later. The day is not checked against the
    // month, so February 31 reads as early March.
    utcSeconds,
    // Internet date-time (RFC 3339): "T" or "t", optional fractional seconds, "Z", "z" or a
    // "+01:00" style offset. The day must exist in its month; a leap second (:60) reads as the
    // first second of the next minute.
    internet,
};

// A stamp's moment kept exact: whole seconds since 1970 UTC and the nanoseconds after them
// (fraction digits past the ninth are dropped).
struct StampTime {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
    Moment moment() const { return momentFromEpoch(static_cast<double>(seconds) + nanoseconds / 1e9); }
    friend bool operator==(const StampTime&, const StampTime&) = default;
};

// A stamp written in `form`, nothing around it; bytes and integer arithmetic only.
std::optional<StampTime> date(std::string_view text, StampForm form);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, the fraction dropped (StampForm::utcSeconds); years clamped to
// 0000–9999, a moment that is not a number gives the epoch.
std::string isoSeconds(Moment moment);

}  // namespace Clock

// The user's clock for times written into documents. Stored as its raw value.
class ClockFormat {
public:
    enum Value : std::uint8_t { twelveHour, twentyFourHour };

    constexpr ClockFormat(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(ClockFormat a, ClockFormat b) { return a.value_ == b.value_; }

    static constexpr ClockFormat standard() { return twelveHour; }
    static constexpr std::array<ClockFormat, 2> allCases();

    std::string_view rawValue() const { return value_ == twelveHour ? "twelveHour" : "twentyFourHour"; }
    // Exact stored names only.
    static std::optional<ClockFormat> fromRawValue(std::string_view stored);
    // Never fails: anything but "twentyFourHour" is the 12-hour clock.
    static ClockFormat from(std::string_view stored);
    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<ClockFormat> fromJson(const nlohmann::json& json);

    // ICU date-field patterns.
    std::string_view timePattern() const { return value_ == twelveHour ? "h:mm a" : "HH:mm"; }
    std::string_view timeWithSecondsPattern() const { return value_ == twelveHour ? "h:mm:ss a" : "HH:mm:ss"; }
    std::string_view labelKey() const { return value_ == twelveHour ? "12-hour" : "24-hour"; }
    std::string_view exampleFallback() const { return value_ == twelveHour ? "1:05 PM" : "13:05"; }

    // The name of this clock in the interface language.
    std::string label() const;
    // 13:05 on 1 January 2026 in this clock, in the application language.
    std::string example() const;

    // A moment in this clock; no language means the application language.
    std::string time(Moment moment, bool seconds = false, std::optional<ReportLanguage> language = std::nullopt) const;
    // "2026-01-01 · 13:05".
    std::string stamp(Moment moment, bool seconds = false, std::optional<ReportLanguage> language = std::nullopt) const;
    // "2026-01-01 1:05 PM".
    std::string dateTime(Moment moment, std::optional<ReportLanguage> language = std::nullopt) const;

    // The language's locale with Latin digits and the Gregorian calendar forced.
    static icu::Locale dateLocale(std::optional<ReportLanguage> language);
    // A moment with month and weekday names: `englishPattern` in US English, elsewhere the
    // locale's best pattern for the skeleton `skeleton` (falling back to `englishPattern`).
    static std::string wordDate(Moment moment, std::string_view englishPattern, std::string_view skeleton,
                                std::optional<ReportLanguage> language = std::nullopt);
    // A new formatter in the date locale, Gregorian calendar and the system's current zone;
    // null only if ICU refuses the pattern.
    static std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern,
                                                            std::optional<ReportLanguage> language);

private:
    Value value_;
};

constexpr std::array<ClockFormat, 2> ClockFormat::allCases() { return {twelveHour, twentyFourHour}; }

namespace FastISO8601 {
// A stamp in the form StampForm::utcSeconds, surrounding blanks ignored: for reading many
// stored stamps.
std::optional<Moment> date(std::string_view text);
}  // namespace FastISO8601

}  // namespace marlox
