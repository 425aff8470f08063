#pragma once
// The camera report's view of a source: clip rows grouped by shoot day and reel, and what the
// media scan could not read. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/ClipMetadata.h"
#include "text/Clock.h"
#include "text/EngineText.h"

namespace marlox {

struct ReportClip {
    std::string rel;      // "/" between components, the first normally the source root's name
    std::string absPath;  // as the walk met it
    std::string name;     // file name, or a sequence's display name
    std::string ext;      // lower case, no dot
    std::int64_t sizeBytes = 0;
    std::optional<Moment> fileDate;
    ClipSupport support = ClipSupport::unsupported;
    ClipMetadata meta;
    std::vector<EngineText> noteTexts;
    std::optional<bool> lookNotAppliedFlag;

    friend bool operator==(const ReportClip&, const ReportClip&) = default;
};

struct ReportReel {
    std::string name;
    std::vector<ReportClip> clips;

    friend bool operator==(const ReportReel&, const ReportReel&) = default;
};

struct ReportDay {
    std::string day;  // "yyyy-MM-dd" or "Undated"
    std::vector<ReportReel> reels;

    friend bool operator==(const ReportDay&, const ReportDay&) = default;
};

namespace MediaScan {

// An item the media scan could not read; equal when `rel` and the English texts are equal.
struct ScanFailure {
    std::string rel;
    EngineText text;

    friend bool operator==(const ScanFailure&, const ScanFailure&) = default;
    // {"rel", "text"} in that order.
    nlohmann::ordered_json toJson() const;
    // None when either key is missing or has the wrong type.
    static std::optional<ScanFailure> fromJson(const nlohmann::json& json);
};

}  // namespace MediaScan

struct CameraReportModel {
    std::vector<ReportDay> days;
    std::optional<std::int64_t> metadataCap;
    std::optional<std::int64_t> thumbnailCap;
    std::optional<std::vector<MediaScan::ScanFailure>> scanFailures;

    // Every clip in model order: days, then reels, then clips.
    std::vector<ReportClip> allClips() const;

    friend bool operator==(const CameraReportModel&, const CameraReportModel&) = default;
};

namespace CameraReport {
// The clip's key in every per-clip table of the report (thumbnails, looks): absPath, U+0000, rel.
std::string clipKey(const ReportClip& clip);
// A clip's length as "0:07", "12:34" or "1:02:03", whole seconds rounded half away from zero;
// an em dash for zero, a negative or a non-finite length.
std::string fmtDur(double seconds);
}  // namespace CameraReport

}  // namespace marlox
