#pragma once
// The camera report's view of a source: clip rows grouped by shoot day and reel, and what the
// media scan could not read. Only the fields the scan, the grouping and the camera overlay set
// are here; the clip probe owns the rest of a clip's metadata. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/Clock.h"
#include "text/EngineText.h"

namespace marlox {

// How far the engine can read a file, by format family; declaration order is the display order.
enum class ClipSupport { avfoundation, dng, braw, proprietaryRaw, audio, imageSequence, unsupported };

std::string_view name(ClipSupport support);

// What the clip probe learns about a clip; every field absent until something sets it.
struct ClipMetadata {
    std::optional<double> durationSec;
    std::optional<std::int64_t> width;   // pixels as stored
    std::optional<std::int64_t> height;  // pixels
    std::optional<std::string> codec;
    std::optional<double> frameRate;  // frames per second
    std::optional<std::int64_t> frameCount;
    std::optional<std::string> startTimecode;  // as stated; ";" or "." before the frames marks drop-frame
    std::optional<Moment> creationDate;
    std::optional<std::string> cameraMake;
    std::optional<std::string> cameraModel;
    std::optional<std::int64_t> iso;
    std::optional<std::int64_t> exposureIndex;
    std::optional<std::int64_t> whiteBalanceKelvin;
    std::optional<double> whiteBalanceTint;
    std::optional<double> shutterAngle;  // degrees
    std::optional<std::string> shutterSpeed;
    std::optional<std::string> lensMake;
    std::optional<std::string> lensModel;
    std::optional<double> focalLengthMM;
    std::optional<std::string> aperture;
    std::optional<std::string> ndFilter;
    std::optional<std::string> colorSpace;
    std::optional<std::string> gamma;
    std::optional<std::int64_t> bitDepth;
    std::optional<std::int64_t> audioChannels;  // over all audio streams
    std::optional<std::string> scene;
    std::optional<std::string> take;
    std::optional<std::string> slate;

    // Lens make and model trimmed; the model alone when it already begins with the make
    // (compared lower-cased); none when both are blank.
    std::optional<std::string> lensLabel() const;

    friend bool operator==(const ClipMetadata&, const ClipMetadata&) = default;
};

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
}  // namespace CameraReport

}  // namespace marlox
