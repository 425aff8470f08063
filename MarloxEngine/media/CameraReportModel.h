#pragma once
// The content of one camera report: clip rows grouped by shoot day and reel, how far the capped
// stages (metadata probe, thumbnails) got, and what the media scan could not read, with derived
// totals and the JSON form of each value. Plain values; any thread.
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
    std::vector<EngineText> noteTexts;  // in the order they were added
    // Read and written through lookNotApplied(); a decoded explicit false is kept as it came.
    std::optional<bool> lookNotAppliedFlag;

    friend bool operator==(const ReportClip&, const ReportClip&) = default;

    // absPath, U+0000, rel: the same text as CameraReport::clipKey.
    std::string id() const;
    bool lookNotApplied() const { return lookNotAppliedFlag.value_or(false); }
    // False clears the flag rather than storing false.
    void setLookNotApplied(bool notApplied);
    // The notes, then the look-not-applied note when it applies.
    std::vector<EngineText> allNoteTexts() const;
    // The notes joined by " · ": in English, in the application language, in a report language;
    // none without notes.
    std::optional<std::string> note() const;
    std::optional<std::string> appNote() const;
    std::optional<std::string> note(ReportLanguage language) const;
    // One verbatim note in place of the others, or none; the look flag is left as it is.
    void setNote(const std::optional<std::string>& note);

    // Dates as ClipMetadata writes them (seconds since 1970); "fileDate" and
    // "lookNotAppliedFlag" only when present.
    nlohmann::ordered_json toJson() const;
    // None when a required key is missing or a value has the wrong type.
    static std::optional<ReportClip> fromJson(const nlohmann::json& json);
};

struct ReportReel {
    std::string name;
    std::vector<ReportClip> clips;  // in display order

    friend bool operator==(const ReportReel&, const ReportReel&) = default;

    const std::string& id() const { return name; }
    std::int64_t clipCount() const { return static_cast<std::int64_t>(clips.size()); }
    std::int64_t totalBytes() const;

    nlohmann::ordered_json toJson() const;
    static std::optional<ReportReel> fromJson(const nlohmann::json& json);
};

struct ReportDay {
    std::string day;  // "yyyy-MM-dd" or "Undated"
    std::vector<ReportReel> reels;

    friend bool operator==(const ReportDay&, const ReportDay&) = default;

    const std::string& id() const { return day; }
    std::int64_t clipCount() const;
    std::int64_t totalBytes() const;

    nlohmann::ordered_json toJson() const;
    static std::optional<ReportDay> fromJson(const nlohmann::json& json);
};

// How far a capped stage got, in clips.
struct ReportCap {
    std::int64_t limit = 0;    // the cap applied
    std::int64_t covered = 0;  // clips the stage handled: the first `covered` of allClips
    std::int64_t total = 0;    // clips in the report

    friend bool operator==(const ReportCap&, const ReportCap&) = default;

    // total − covered, at least 0.
    std::int64_t skipped() const;
    bool wasHit() const { return skipped() > 0; }

    nlohmann::ordered_json toJson() const;
    static std::optional<ReportCap> fromJson(const nlohmann::json& json);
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
    std::vector<ReportDay> days;            // in display order
    std::optional<ReportCap> metadataCap;   // absent when no probe ran
    std::optional<ReportCap> thumbnailCap;  // absent before thumbnails were made
    std::optional<std::vector<MediaScan::ScanFailure>> scanFailures;

    friend bool operator==(const CameraReportModel&, const CameraReportModel&) = default;

    // Sums stop at the 64-bit range's ends rather than wrap.
    std::int64_t dayCount() const { return static_cast<std::int64_t>(days.size()); }
    std::int64_t reelCount() const;
    std::int64_t clipCount() const;
    std::int64_t totalBytes() const;
    // Every clip in model order: days, then reels, then clips.
    std::vector<ReportClip> allClips() const;

    // Seconds over the clips with a positive, finite duration; complete when every clip but the
    // DNG stills has one (a contributing DNG counts among the contributors).
    struct Runtime {
        double seconds = 0;
        bool complete = true;
        friend bool operator==(const Runtime&, const Runtime&) = default;
    };
    Runtime runtime() const;
    // Frames over the clips with a frame count, else a positive, finite duration and rate (their
    // product rounded); a product no integer holds adds nothing. Complete as for the runtime.
    struct TotalFrames {
        std::int64_t frames = 0;
        bool complete = true;
        friend bool operator==(const TotalFrames&, const TotalFrames&) = default;
    };
    TotalFrames totalFrames() const;

    // {"days"} plus the optional keys that are present.
    nlohmann::ordered_json toJson() const;
    static std::optional<CameraReportModel> fromJson(const nlohmann::json& json);
};

namespace CameraReport {

// The clip's key in every per-clip table of the report (thumbnails, looks): absPath, U+0000, rel.
std::string clipKey(const ReportClip& clip);

// The note of a clip whose frames could not be given the camera look; built once.
const EngineText& lookNotAppliedText();
std::string lookNotAppliedNote();
// The note of each clip past the metadata cap of `limit` clips.
EngineText metadataCapNoteText(std::int64_t limit);
std::string metadataCapNote(std::int64_t limit);

}  // namespace CameraReport

}  // namespace marlox
