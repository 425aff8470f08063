#pragma once
// The records of one speed-test run that the recording-format verdicts read: the write and read
// curves, the slowest window, the tested volume and the reader's link. Plain values, copied
// freely between threads. The run's history file stores its samples and link in these types too.
//
// The curve's steady-state rate and worst window and the link's ceiling are stored figures for
// now (`storedSteadyState`, `storedWorstWindow`, `storedCeilingBytesPerSecond`): the speed-test
// runner and its curve analysis fill them when they build a result, and the read-only operations
// below return them, so callers never depend on where the figures come from.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

private:
    Value value_;
};

// One reading of the rate while a direction runs.
struct Sample {
    double at = 0;                  // seconds since the direction's timing started
    double bytesPerSecond = 0;      // the moving rate then; 0 or less means no rate yet
    std::int64_t cumulativeBytes = 0;

    friend bool operator==(const Sample&, const Sample&) = default;
    // {"at", "bytesPerSecond", "cumulativeBytes"}, all required.
    static std::optional<Sample> fromJson(const nlohmann::json& json);
};

// The slowest stretch of a run past the card's cache.
struct Window {
    double bytesPerSecond = 0;  // over the whole stretch
    double startsAt = 0;        // seconds, `at` of the sample that opens it
    double seconds = 0;         // its length

    friend bool operator==(const Window&, const Window&) = default;
};

// Everything measured in one direction of a run.
struct Curve {
    Direction direction = Direction::write;
    std::vector<Sample> samples;  // in the order taken
    std::int64_t bytesMoved = 0;
    double elapsed = 0;                       // seconds
    std::optional<int> passes;                // read only: passes over the scratch file
    std::optional<std::int64_t> fileBytes;    // read only: size of the scratch file read back

    std::optional<double> storedSteadyState;  // bytes per second once the cache is used up
    std::optional<Window> storedWorstWindow;

    friend bool operator==(const Curve&, const Curve&) = default;

    // The write rate the card holds once its cache is used up; none when the run was too short
    // or gave too few readings to state one.
    std::optional<double> steadyState() const { return storedSteadyState; }
    // The slowest stretch of at least ten seconds past the cache; none whenever there is no
    // steady state.
    std::optional<Window> worstWindow() const {
        return storedSteadyState ? storedWorstWindow : std::nullopt;
    }
};

// How the reader or drive is attached to the computer.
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
    std::optional<std::int64_t> hubDepth;     // USB hubs between computer and device; 0 for none

    std::optional<double> storedCeilingBytesPerSecond;

    friend bool operator==(const Link&, const Link&) = default;
    // "kind" is "usb", "thunderbolt" or "pcie"; the rest may be missing or null. The ceiling is
    // never stored.
    static std::optional<Link> fromJson(const nlohmann::json& json);

    // The most the link can carry, in bytes per second; none when its speed is not known.
    std::optional<double> ceilingBytesPerSecond() const { return storedCeilingBytesPerSecond; }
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
};

// One finished run. How it ended, its times and its plan join this record with the runner.
struct Result {
    Target target;
    std::optional<Curve> write;  // none when nothing was written or the write could not be trusted
    std::optional<Curve> read;   // none when no read ran

    friend bool operator==(const Result&, const Result&) = default;
};

}  // namespace marlox::SpeedTest
