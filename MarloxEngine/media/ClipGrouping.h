#pragma once
// Turning a flat list of clip rows into the camera report's tree: image-sequence frames folded
// into one row, a reel name for each row, and the rows sorted into shoot days and reels. Pure
// functions of their arguments; day keys follow the system's current time zone and the order
// of rows within a reel the user's locale. Any thread.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "media/CameraReportModel.h"

namespace marlox::MediaScan {

// Day key of a row without a date; sorts after every dated day.
inline constexpr std::string_view undatedDay = "Undated";

// Card folder names (compared upper-cased) that say nothing about the reel.
inline constexpr std::array<std::string_view, 17> genericFolderNames{
    "DCIM", "PRIVATE", "CLIP", "CLIPS", "M4ROOT", "XDROOT", "BDMV", "STREAM", "CONTENTS",
    "AUDIO", "SUB",  "XML",  "MISC",  "AVCHD",  "BPAV",   "SONY", "VIDEO"};

// The rows with each numbered image sequence reduced to one row, at its first file's place.
std::vector<ReportClip> collapseSequences(const std::vector<ReportClip>& clips);

// The reel a row belongs to, from its folders and file name; never empty.
std::string reelName(const ReportClip& clip);

// Days ascending with "Undated" last, reels ascending by code point, rows in the file
// manager's order by name (stable). Does not fold sequences; the three caps and failures are
// left absent.
CameraReportModel group(const std::vector<ReportClip>& clips);

}  // namespace marlox::MediaScan
