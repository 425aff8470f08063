#pragma once
// The values a speed test run is stored with: how it ended, why its write stopped, the rate
// samples, the host link and the chosen test length, each with its JSON form as the history
// file keeps it. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace marlox::SpeedTest {

enum class Completion { completed, canceled, failed };
std::string_view rawValue(Completion completion);
// Exactly "completed", "canceled" or "failed".
std::optional<Completion> completion(std::string_view raw);

enum class WriteStop { cacheCliffAndTail, timeLimit, sizeLimit };
// Exactly "cacheCliffAndTail", "timeLimit" or "sizeLimit".
std::optional<WriteStop> writeStop(std::string_view raw);

// One reading of the rate while a direction runs.
struct Sample {
    double at = 0;              // seconds since the direction's timing started
    double bytesPerSecond = 0;  // 0 or less: no rate yet
    std::int64_t cumulativeBytes = 0;

    bool operator==(const Sample&) const = default;
    static std::optional<Sample> fromJson(const nlohmann::json& json);
};

// How the reader or drive hangs on the computer.
struct Link {
    enum class Kind { usb, thunderbolt, pcie };
    Kind kind = Kind::usb;
    std::optional<double> bitsPerSecond;      // USB signalling rate
    std::optional<double> pcieGigatransfers;  // per lane
    std::optional<std::int64_t> pcieLanes;
    std::optional<std::int64_t> hubDepth;  // USB hubs in between; 0 for none

    bool operator==(const Link&) const = default;
    // "kind" is "usb", "thunderbolt" or "pcie"; the rest may be missing or null.
    static std::optional<Link> fromJson(const nlohmann::json& json);
};

// The test length a person chose: {"quick": {}}, {"thorough": {}}, {"customBytes": {"_0": n}}
// or {"customSeconds": {"_0": s}}.
struct Length {
    enum class Kind { quick, thorough, customBytes, customSeconds };
    Kind kind = Kind::quick;
    std::int64_t bytes = 0;  // customBytes only
    double seconds = 0;      // customSeconds only

    bool operator==(const Length&) const = default;
    // None unless exactly one of the four keys is present (others are ignored) with its payload.
    static std::optional<Length> fromJson(const nlohmann::json& json);
};

}  // namespace marlox::SpeedTest
