#pragma once
// The frame arithmetic every editorial export of a camera report shares: which rates have an
// exact rational frame duration, rates as text, timecode text in both directions (drop-frame
// included), where a clip's recorded start lands on the export's frame grid, how many export
// frames a clip lasts, and the rate a report is exported at when none is named. Rounding is to
// the nearest integer, halves away from zero. Pure functions of values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "media/CameraReportModel.h"

namespace marlox {

namespace NLEExport {

// A frame lasts num/den seconds.
struct FrameDuration {
    std::int64_t num = 0;
    std::int64_t den = 0;
    friend bool operator==(const FrameDuration&, const FrameDuration&) = default;
};

// The frame duration of the exact rate within 0.005 of `fps` (23.976, 24, 25, 29.97, 30, 48, 50,
// 59.94, 60); none for any other rate.
std::optional<FrameDuration> frameDuration(double fps);
// The exact rate is one of the 1001-denominator rates (23.976, 29.97, 59.94).
bool isNTSCRate(double fps);
// Only 29.97 and 59.94 have a drop-frame timecode.
bool admitsDropFrame(double fps);
// Two exact rates are the same when their frame durations are; other rates when they differ by
// less than 0.005. A rate that is not finite is never the same as anything.
bool sameRate(double a, double b);

// A start placed on the export grid: the frame number, whether it is written drop-frame, and
// whether the source's drop-frame mark was dropped because the export rate has no such form.
struct PlacedStart {
    std::int64_t frame = 0;
    bool dropFrame = false;
    bool downgradedDropFrame = false;
    friend bool operator==(const PlacedStart&, const PlacedStart&) = default;
};
// No start timecode, or one that is not a valid timecode.
struct NoStart {
    friend bool operator==(const NoStart&, const NoStart&) = default;
};
// Recorded at another rate and not on a whole export frame, or one of the rates is not exact.
struct ForeignRate {
    friend bool operator==(const ForeignRate&, const ForeignRate&) = default;
};
using StartFrames = std::variant<PlacedStart, NoStart, ForeignRate>;

// Where the clip's start timecode lands at export rate `fps`.
StartFrames startFrames(const ClipMetadata& meta, double fps);
// A duration in seconds as frames at `fps`: rounded, at least 1; none for a duration that is
// absent, not positive or not finite.
std::optional<std::int64_t> durationFrames(const std::optional<double>& seconds, double fps);
// The clip's length in export frames: its frame count when it was recorded at the export rate,
// else its duration times the rate (at least 1); none without either.
std::optional<std::int64_t> lengthFrames(const ClipMetadata& meta, double fps);

}  // namespace NLEExport

namespace ReportALE {

// The rounded rate; 0 for a rate that is not positive and finite (or too large to count).
std::int64_t nominalRate(double fps);
// Labels skipped each minute but every tenth: 2 at 29.97, 4 at 59.94, none elsewhere.
std::optional<std::int64_t> dropFramesPerMinute(double fps);
// "23.976", "29.97", "25": at most three decimals, no trailing zeros; "0" for a rate that is not
// positive and finite.
std::string fmtFPS(double fps);
// "HH:MM:SS:FF" (";" before the frames when drop-frame is asked at 29.97 or 59.94); hours wrap
// at 24. Empty for a negative frame number or an unusable rate.
std::string timecode(std::int64_t frames, double fps, bool dropFrame);
// The frame number of "HH:MM:SS:FF" at `fps` (";" or "." before any field marks drop-frame);
// none when the text is not a valid timecode at that rate.
std::optional<std::int64_t> frames(std::string_view text, double fps);
// The rate the most clips report (grouped by fmtFPS; a tie goes to the higher rate); none when
// no clip reports a positive, finite rate.
std::optional<double> dominantFrameRate(const CameraReportModel& model);

}  // namespace ReportALE

}  // namespace marlox
