#pragma once
// The values a speed test run is stored with: how it ended, why its write stopped and the chosen
// test length, each with its JSON form as the history file keeps it (the rate samples and the host
// link are the media layer's types). Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "media/SpeedTest.h"

namespace marlox::SpeedTest {

enum class Completion { completed, canceled, failed };
std::string_view rawValue(Completion completion);
// Exactly "completed", "canceled" or "failed".
std::optional<Completion> completion(std::string_view raw);

enum class WriteStop { cacheCliffAndTail, timeLimit, sizeLimit };
// Exactly "cacheCliffAndTail", "timeLimit" or "sizeLimit".
std::optional<WriteStop> writeStop(std::string_view raw);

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
