#pragma once
// The Avid Log Exchange text of a camera report, and the camera table it shares with the CSV:
// a fixed column set, one row per clip with its timecode placed at the table's rate, and counts
// of the clips whose start could not be placed. Pure functions of values; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/CameraReportModel.h"
#include "reports/CameraTableExport.h"

namespace marlox {

struct ALEOptions {
    // What the Tape column holds; stored as its raw value.
    enum class TapeSource { reel, clipName };

    std::optional<std::string> videoFormat;  // none: derived from the clips' heights
    std::string audioFormat;                 // written into the heading unchanged
    std::optional<double> fps;               // none: the report's dominant rate
    TapeSource tape = TapeSource::reel;
    bool includeExtendedColumns = false;

    friend bool operator==(const ALEOptions&, const ALEOptions&) = default;
};

std::string_view rawValue(ALEOptions::TapeSource tape);
std::optional<ALEOptions::TapeSource> tapeSourceFromRawValue(std::string_view text);

namespace ReportALE {

// One cell per column name; a column without a cell in a row is an empty cell.
using TableRow = std::map<std::string, std::string, std::less<>>;

struct CameraTable {
    std::vector<std::string> columns;
    std::vector<TableRow> rows;
    std::int64_t clipsWithoutTimecode = 0;
    std::int64_t clipsAtForeignRate = 0;
    std::int64_t clipsWithDowngradedDropFrame = 0;
    std::int64_t clipsWithUnreadableTimecode = 0;

    // The table written as `text` at `fps` with `videoFormat`, its counts carried over.
    CameraTableExport exported(std::string text, double fps, std::string videoFormat) const;
};

inline constexpr std::string_view coreColumns[] = {"Name", "Tracks", "Start", "End", "Duration", "Tape", "Source File"};

// "NTSC", "PAL", "720", "1080" or "CUSTOM" by the most frequent picture height (a tie goes to
// the larger height).
std::string videoFormat(const CameraReportModel& model);
// "VA", "V" or "A": the tracks a clip brings, by its kind and its audio channels.
std::string trackLetters(const ReportClip& clip);
// The table at `fps`; at a rate of 0 or less the Start cells hold the recorded start as stored.
CameraTable table(const CameraReportModel& model, const ALEOptions& options, double fps);
// The text as one ALE cell: "°" as " deg", each control character (a CR LF pair counting as
// one) as a space, blanks at both ends trimmed.
std::string aleCell(std::string_view text);
// None when no positive, finite rate can be stated (see noFrameRateReason).
std::optional<CameraTableExport> ale(const CameraReportModel& model, const ALEOptions& options);
// Why no ALE was written, in the interface language.
std::string noFrameRateReason();

}  // namespace ReportALE

}  // namespace marlox
