#pragma once
// Camera recording formats and whether a measured card keeps up with each of them, and the
// card speed classes a user can enter. Format rates are the makers' megabits per second
// (1 megabit = 1,000,000 bits); every compared rate is decimal bytes per second. The table is
// immutable; everything here is pure and may run on any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/SpeedTest.h"

namespace marlox::RecordingFormats {

// Edition of the format table, quoted next to the needs.
inline constexpr std::string_view tableVersion = "2026-09-30.1";
// Measured rate over need at or above which a card is plainly fast enough.
inline constexpr double okHeadroom = 1.25;

// One recording mode of a camera; looked up and pinned by `id`.
struct Format {
    std::string id;
    std::string camera;  // camera or codec family
    std::string name;    // codec, resolution, frame rate
    double megabitsPerSecond = 0;

    friend bool operator==(const Format&, const Format&) = default;

    double needBytesPerSecond() const { return megabitsPerSecond * 1'000'000 * 0.125; }
    // "Camera · name".
    std::string title() const;

    nlohmann::json toJson() const;
    // All four keys required, "megabitsPerSecond" a number.
    static std::optional<Format> fromJson(const nlohmann::json& json);
};

// The format table, in display order.
const std::vector<Format>& all();
// The first row with that id; none for no id or an unknown one.
std::optional<Format> format(std::optional<std::string_view> id);

// The speed class a user enters for a card. Stored as its raw value.
class CardClass {
public:
    enum Value : std::uint8_t { v30, v60, v90, vpg200, vpg400, vpg800, vpg1600 };

    constexpr CardClass(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(CardClass a, CardClass b) { return a.value_ == b.value_; }

    static constexpr std::array<CardClass, 7> allCases() { return {v30, v60, v90, vpg200, vpg400, vpg800, vpg1600}; }
    std::string_view rawValue() const;
    // Exact stored names only.
    static std::optional<CardClass> fromRawValue(std::string_view stored);
    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<CardClass> fromJson(const nlohmann::json& json);

    // "V90", the same in every language.
    std::string_view label() const;
    // The sustained write the class promises, bytes per second.
    double promisedBytesPerSecond() const;

private:
    Value value_;
};

// Whether a card keeps up with one format. Stored as its raw value.
class Verdict {
public:
    enum Value : std::uint8_t { ok, tight, no, notMeasured, cantTell };

    constexpr Verdict(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(Verdict a, Verdict b) { return a.value_ == b.value_; }

    static constexpr std::array<Verdict, 5> allCases() { return {ok, tight, no, notMeasured, cantTell}; }
    std::string_view rawValue() const;
    // Exact stored names only.
    static std::optional<Verdict> fromRawValue(std::string_view stored);
    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<Verdict> fromJson(const nlohmann::json& json);

    // English badge text, the catalogue key of `chip`.
    std::string_view chipKey() const;
    // The badge in the interface language.
    std::string chip() const;

private:
    Value value_;
};

// One format judged against one measurement; identified by its format's id.
struct Answer {
    Format format;
    Verdict verdict = Verdict::notMeasured;
    std::optional<double> headroom;  // measured rate over need; none when not measured

    friend bool operator==(const Answer&, const Answer&) = default;
    const std::string& id() const { return format.id; }
};

// `worstWindow` is the measured sustained write in bytes per second; `linkLimited` says a
// short fall may be the reader link's doing.
Verdict verdict(double needBytesPerSecond, std::optional<double> worstWindow, bool linkLimited);
// Measured over need when both are above 0.
std::optional<double> headroom(double needBytesPerSecond, std::optional<double> worstWindow);
// "1.40×", or an em dash for none; always a decimal point.
std::string headroomLabel(std::optional<double> headroom);

// Every format judged against a run's write curve, the pinned format first when it is listed.
std::vector<Answer> answers(const SpeedTest::Result& result, std::optional<std::string_view> pinned,
                            const std::vector<Format>& formats);

// The pinned format's sentence in the interface language.
std::string pinnedSentence(const Answer& answer, std::optional<double> worstWindow);
// The entered speed class set against the measured sustained write, in the interface language.
std::string classSentence(CardClass cardClass, std::optional<double> worstWindow);

}  // namespace marlox::RecordingFormats

template <> struct std::hash<marlox::RecordingFormats::Format> {
    std::size_t operator()(const marlox::RecordingFormats::Format& f) const;
};
