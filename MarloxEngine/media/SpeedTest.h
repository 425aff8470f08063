#pragma once
// The records of one speed-test run, from the runner to every reader: the direction of a phase,
// the rate samples, the curve of one direction, the figures derived from it (slowest window,
// cache cliff, decline), the tested volume and its host link, the chosen length, how the run
// ended and why its write stopped, and the result that bundles them; each with its JSON form.
// The recording-format verdicts read these types, the runner and the history file write them.
// Plain values, copied freely between threads.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/Clock.h"

namespace marlox::SpeedTest {

class Direction {
public:
    enum Value : std::uint8_t { write, read };

    constexpr Direction(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(Direction a, Direction b) { return a.value_ == b.value_; }

    static constexpr std::array<Direction, 2> allCases() { return {write, read}; }
    std::string_view rawValue() const { return value_ == write ? "write" : "read"; }
    // Exact stored names only.
    static std::optional<Direction> fromRawValue(std::string_view stored);
    // "write" or "read" in the interface language.
    std::string noun() const;
    // The stored name of the primitive that keeps the direction honest: the device barrier of a
    // write, the page-cache bypass of a read ("F_FULLFSYNC", "F_NOCACHE"); the English table gives
    // the Linux calls that stand for them.
    std::string_view primitive() const { return value_ == write ? "F_FULLFSYNC" : "F_NOCACHE"; }

private:
    Value value_;
};

enum class Completion { completed, canceled, failed };
std::string_view rawValue(Completion completion);
// Exactly "completed", "canceled" or "failed".
std::optional<Completion> completion(std::string_view raw);

enum class WriteStop { cacheCliffAndTail, timeLimit, sizeLimit };
std::string_view rawValue(WriteStop stop);
// Exactly "cacheCliffAndTail", "timeLimit" or "sizeLimit".
std::optional<WriteStop> writeStop(std::string_view raw);

// One reading of the rate while a direction runs.
struct Sample {
    double at = 0;              // seconds since the direction's timing started
    double bytesPerSecond = 0;  // the moving rate then; 0 or less means no rate yet
    std::int64_t cumulativeBytes = 0;

    friend bool operator==(const Sample&, const Sample&) = default;
    nlohmann::json toJson() const;
    // {"at", "bytesPerSecond", "cumulativeBytes"}, all required.
    static std::optional<Sample> fromJson(const nlohmann::json& json);
};

// The slowest stretch of a run past the card's cache.
struct Window {
    double bytesPerSecond = 0;  // bytes between its end samples over its length
    double startsAt = 0;        // seconds, `at` of the sample that opens it
    double seconds = 0;         // its length

    friend bool operator==(const Window&, const Window&) = default;
    nlohmann::json toJson() const;
    static std::optional<Window> fromJson(const nlohmann::json& json);
};

// Where a run fell from its opening rate to a much lower held rate.
struct Cliff {
    Direction direction = Direction::write;
    std::optional<double> atSeconds;
    std::optional<std::int64_t> afterBytes;
    double burst = 0;
    double sustained = 0;

    friend bool operator==(const Cliff&, const Cliff&) = default;
    // burst ÷ sustained; 0 when the sustained rate is not above 0.
    double dropFactor() const { return sustained > 0 ? burst / sustained : 0; }
    std::string sentence() const;
    nlohmann::json toJson() const;
    static std::optional<Cliff> fromJson(const nlohmann::json& json);
};

// A gradual fall of the rate across a run (heat, wear): medians of the two halves.
struct Decline {
    double from = 0;
    double to = 0;
    Direction direction = Direction::write;

    friend bool operator==(const Decline&, const Decline&) = default;
    double percent() const { return from > 0 ? (from - to) / from * 100 : 0; }
    std::string sentence() const;
    nlohmann::json toJson() const;
    static std::optional<Decline> fromJson(const nlohmann::json& json);
};

// Everything measured in one direction of a run. The figures below are computed from the
// samples on every call (SpeedTestAnalysis.cpp); nothing derived is stored.
struct Curve {
    Direction direction = Direction::write;
    std::vector<Sample> samples;  // in the order taken
    std::int64_t bytesMoved = 0;
    double elapsed = 0;                     // seconds
    std::optional<std::int64_t> passes;     // read only: passes over the scratch file
    std::optional<std::int64_t> fileBytes;  // read only: size of the scratch file read back

    friend bool operator==(const Curve&, const Curve&) = default;
    nlohmann::json toJson() const;
    static std::optional<Curve> fromJson(const nlohmann::json& json);

    std::optional<double> average() const;
    std::optional<double> burst() const;
    std::optional<Sample> cliffEdge() const;
    // A read that went several times over a file small enough for the drive to cache.
    bool isRereadOfSmallFile() const;
    // The rate the card holds once its cache is used up; none for short runs or few readings.
    std::optional<double> steadyState() const;
    std::optional<std::string> steadyStateUnavailableReason() const;
    // The slowest stretch of at least ten seconds past the cache; none without a steady state.
    std::optional<Window> worstWindow() const;
    std::optional<double> verdictRate() const;
    std::optional<Cliff> cliff() const;
    std::optional<Decline> thermalDecline() const;
    std::optional<std::string> sustainedCaveat() const;
    std::string headline() const;
};

// How the reader or drive is attached to the computer (SpeedTestLink.cpp: ceiling and texts).
struct Link {
    class Kind {
    public:
        enum Value : std::uint8_t { usb, thunderbolt, pcie };

        constexpr Kind(Value v) : value_(v) {}
        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Kind a, Kind b) { return a.value_ == b.value_; }

        static constexpr std::array<Kind, 3> allCases() { return {usb, thunderbolt, pcie}; }
        std::string_view rawValue() const;
        // Exact stored names only.
        static std::optional<Kind> fromRawValue(std::string_view stored);

    private:
        Value value_;
    };

    Kind kind = Kind::usb;
    std::optional<double> bitsPerSecond;      // USB signalling rate
    std::optional<double> pcieGigatransfers;  // per lane, gigatransfers per second
    std::optional<std::int64_t> pcieLanes;
    std::optional<std::int64_t> hubDepth;  // USB hubs between computer and device; 0 for none

    friend bool operator==(const Link&, const Link&) = default;
    nlohmann::json toJson() const;
    // "kind" is "usb", "thunderbolt" or "pcie"; the rest may be missing or null.
    static std::optional<Link> fromJson(const nlohmann::json& json);

    // None when both are absent; a rate below 1 is left out.
    static std::optional<Link> usb(std::optional<std::int64_t> linkBitsPerSecond, std::optional<std::int64_t> hubDepth);
    // The PCI Express Link Status register: speed code in bits 0–3, width in bits 4–9.
    static Link pcie(std::int64_t linkStatus, bool throughThunderbolt);

    // The most the link can carry, in bytes per second; none when its speed is not known.
    std::optional<double> ceilingBytesPerSecond() const;
    std::string linkText() const;
    std::string hubText() const;
    std::string chipText() const;
    std::string shortText() const;
    // "Link speed not reported" for no link.
    static std::string chipText(const std::optional<Link>& link);
};

inline constexpr double linkLimitedFraction = 0.9;
// A rate at or above 90 % of the link's ceiling.
bool isLinkLimited(std::optional<double> bytesPerSecond, const std::optional<Link>& link);

// The test length a person chose: {"quick": {}}, {"thorough": {}}, {"customBytes": {"_0": n}}
// or {"customSeconds": {"_0": s}}.
struct Length {
    enum class Kind { quick, thorough, customBytes, customSeconds };
    Kind kind = Kind::quick;
    std::int64_t bytes = 0;  // customBytes only
    double seconds = 0;      // customSeconds only

    static Length quick() { return {Kind::quick}; }
    static Length thorough() { return {Kind::thorough}; }
    static Length customBytes(std::int64_t n) { return {Kind::customBytes, n}; }
    static Length customSeconds(double s) { return {Kind::customSeconds, 0, s}; }

    bool operator==(const Length&) const = default;
    bool isCustom() const { return kind == Kind::customBytes || kind == Kind::customSeconds; }
    // "Quick", "Thorough" or "Custom" in the interface language.
    std::string title() const;
    // "Quick", "Thorough", the exact byte size ("8 GB") or the readable seconds ("2m 30s").
    std::string recordLabel() const;
    nlohmann::json toJson() const;
    // None unless exactly one of the four keys is present (others are ignored) with its payload.
    static std::optional<Length> fromJson(const nlohmann::json& json);
};

// How long reading a card of a given size takes at a measured rate.
struct Projection {
    std::int64_t cardBytes = 0;
    double seconds = 0;

    friend bool operator==(const Projection&, const Projection&) = default;
    nlohmann::json toJson() const;
    static std::optional<Projection> fromJson(const nlohmann::json& json);
};

// The tested volume as it was described before the run.
struct Target {
    std::string volumeName;
    std::string volumePath;  // mount path; the scratch folder is made inside it
    std::optional<std::string> filesystem;
    std::int64_t capacityBytes = 0;  // 0 or less when the volume reports none
    std::int64_t freeBytes = 0;
    std::optional<std::string> bus;
    std::optional<std::string> mediaName;
    std::optional<std::string> deviceModel;
    bool isRemovable = false;
    std::optional<std::string> mediaKind;
    std::optional<std::string> readerFirmware;
    std::optional<Link> link;  // none when the reader's link was not identified
    std::optional<std::string> mediaSerial;
    std::optional<std::string> cardKey;

    friend bool operator==(const Target&, const Target&) = default;
    nlohmann::json toJson() const;
    static std::optional<Target> fromJson(const nlohmann::json& json);
};

// One finished run.
struct Result {
    Target target;
    std::optional<Curve> write;  // none when nothing was written or the write could not be trusted
    std::optional<Curve> read;   // none when no read ran
    Completion completion = Completion::completed;
    std::optional<std::string> failureMessage;
    Moment startedAt{};
    Moment finishedAt{};  // after the scratch data was removed
    std::int64_t plannedBytesPerDirection = 0;
    std::optional<Length> length;
    std::optional<WriteStop> writeStop;  // none when the write did not stop on its own
    std::optional<std::string> scratchRemovalFailure;

    friend bool operator==(const Result&, const Result&) = default;
    // Dates as "YYYY-MM-DDTHH:MM:SSZ" (whole seconds).
    nlohmann::json toJson() const;
    static std::optional<Result> fromJson(const nlohmann::json& json);
};

}  // namespace marlox::SpeedTest
