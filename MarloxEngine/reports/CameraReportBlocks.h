#pragma once
// The repeated blocks of the camera report: one section per shoot day, a block per reel, one unit
// per clip (a filmstrip of frames beside its metadata panel), the contact-sheet cell of a clip,
// the placeholder of a missing frame, and the layout numbers the stylesheet is drawn from. Every
// data text is escaped before it meets markup, attributes included. Pure functions; labels read
// the localisation tables; any thread.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media/CameraReportModel.h"
#include "text/Clock.h"
#include "text/Language.h"

namespace marlox::CameraReport {

// Lengths in CSS pixels of the printed content area the layout is drawn for.
inline constexpr double contentWidthPx = 736;
inline constexpr double frameAspect = 16.0 / 9.0;
inline constexpr int contactColumns = 5;
inline constexpr double contactGapPx = 12;
// An empty contact-sheet tile: one column's width at the frame aspect.
inline constexpr double contactFrameHeight =
    ((contentWidthPx - contactGapPx * (contactColumns - 1)) / contactColumns) / frameAspect;
inline constexpr double clipMetaWidthPx = 196;
inline constexpr int stripColumns = 3;
inline constexpr double stripGapPx = 1;
// An empty filmstrip tile: one strip column's width at the frame aspect.
inline constexpr double stripFrameHeight =
    ((contentWidthPx - clipMetaWidthPx - stripGapPx * (stripColumns - 1)) / stripColumns) / frameAspect;
// The most tables a clip's rows are split into when it has no filmstrip.
inline constexpr int metaColumnCount = 3;

// Frame images (base64 JPEG or PNG) keyed by thumbKey.
using Thumbnails = std::map<std::string, std::string>;

// The clip key, "#", the frame index (from 0).
std::string thumbKey(const ReportClip& clip, std::int64_t frame);

// What every block of one rendering shares.
struct BlockInputs {
    const Thumbnails& thumbnails;
    std::int64_t framesPerClip = 0;  // 0: no filmstrips
    ClockFormat clock = ClockFormat::twentyFourHour;
    const std::map<std::string, std::string>& reelLookNames;  // reel name to its own look's name
    const std::set<std::string>& pastThumbnailCap;            // clip keys whose frames were never made
    ReportLanguage language = ReportLanguage::english();
};

std::string dayHTML(const ReportDay& day, const BlockInputs& inputs);
std::string clipHTML(const ReportClip& clip, const BlockInputs& inputs);
std::string contactCellHTML(const ReportClip& clip, const BlockInputs& inputs);
// The inside of an empty frame tile: NOT RENDERED past the thumbnail cap, else the clip's kind.
std::string placeholderHTML(const ReportClip& clip, bool pastThumbnailCap, ReportLanguage language);
// Row markups split over up to metaColumnCount tables, the first ones taking the remainder.
std::string metaColumnsHTML(const std::vector<std::string>& rows);
// (label, value) of camera, format, size, duration, resolution, frame rate, frames (only with a
// frame count), codec, start timecode and date; the em dash where a value is missing.
std::vector<std::pair<std::string, std::string>> coreRows(const ReportClip& clip, ClockFormat clock,
                                                          ReportLanguage language);
// The localised "NOT RENDERED".
std::string thumbnailCapTag(ReportLanguage language);

}  // namespace marlox::CameraReport
