#pragma once
// One finished speed test as the history file keeps it: what was tested and how it was reached,
// and per direction the few rates its analysis gave, with a thinned curve; made from a result,
// written and read back. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/SpeedTest.h"
#include "text/Clock.h"

namespace marlox {

namespace SpeedTestHistory {
// Most samples a stored curve keeps per direction.
inline constexpr int maxCurvePoints = 120;
// `wanted` samples evenly spread over the list, first and last kept; the list itself when
// `wanted` is 1 or less or not below its size.
std::vector<SpeedTest::Sample> downsample(const std::vector<SpeedTest::Sample>& samples, int wanted);
}  // namespace SpeedTestHistory

struct SpeedTestRun {
    // What one direction (write or read) measured; rates in bytes per second.
    struct DirectionSummary {
        std::int64_t bytesMoved = 0;
        double elapsed = 0;  // seconds
        std::optional<double> burst;
        std::optional<double> sustained;
        std::optional<double> worstWindow;  // the slowest 10-second window
        std::optional<std::int64_t> cliffAfterBytes;
        std::optional<double> cliffAtSeconds;
        std::optional<double> declinePercent;
        std::optional<std::int64_t> passes;  // over the scratch file, read only
        std::vector<SpeedTest::Sample> curve;

        bool operator==(const DirectionSummary&) const = default;
        // The figures the analysis gives for the curve, its samples thinned to the stored count.
        static DirectionSummary of(const SpeedTest::Curve& curve);
        nlohmann::json toJson() const;
        static std::optional<DirectionSummary> fromJson(const nlohmann::json& json);
    };

    std::string id;  // a UUID, upper case
    Moment date{};   // when the run finished, whole seconds
    std::optional<std::string> cardKey;
    std::string volumeName;
    std::optional<std::string> volumeUUID;
    std::optional<std::string> mediaKind;
    std::optional<std::string> mediaSerial;
    std::optional<std::string> readerName;
    std::optional<std::string> readerFirmware;
    std::optional<SpeedTest::Link> link;
    std::optional<std::string> filesystem;
    std::int64_t capacityBytes = 0;
    std::int64_t freeBytesAtStart = 0;
    std::optional<double> fillPercent;
    std::optional<SpeedTest::Length> length;
    std::int64_t plannedBytes = 0;  // per direction
    SpeedTest::Completion completion = SpeedTest::Completion::completed;
    std::optional<SpeedTest::WriteStop> writeStop;
    std::optional<DirectionSummary> write;
    std::optional<DirectionSummary> read;
    std::string appVersion;
    std::optional<std::string> macModel;
    std::string formatTableVersion;

    bool operator==(const SpeedTestRun&) const = default;
    // The record of a result; `date` is its finish to the whole second.
    static SpeedTestRun of(const SpeedTest::Result& result, std::string id, std::optional<std::string> volumeUUID,
                           std::string appVersion, std::optional<std::string> macModel);
    // Completed, with a sustained rate in either direction: a point of a card's rate history.
    bool isRatePoint() const;
    // Every present member, keys as stored; "id" upper case, "date" "YYYY-MM-DDTHH:MM:SSZ".
    nlohmann::json toJson() const;
    // The history file's form: "id" a UUID in any letter case, "date" "YYYY-MM-DDTHH:MM:SSZ".
    // None when a required member is missing or of another type, an optional one present with
    // another type, or a word is none of its enumeration's; null counts as missing, other keys
    // are ignored.
    static std::optional<SpeedTestRun> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
