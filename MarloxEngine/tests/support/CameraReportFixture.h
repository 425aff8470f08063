#pragma once
// Small camera report models for the export tests: clips with the metadata a test names, put
// into reels and days.
#include <string>
#include <utility>
#include <vector>

#include "media/CameraReportModel.h"

namespace marlox::test {

// A clip at /media/card/<rel> named after the last component of `rel`.
inline ReportClip reportClip(const std::string& rel, ClipMetadata meta = {},
                             ClipSupport support = ClipSupport::avfoundation, std::int64_t sizeBytes = 1000) {
    ReportClip clip;
    clip.rel = rel;
    clip.absPath = "/media/card/" + rel;
    clip.name = rel.substr(rel.rfind('/') + 1);
    clip.sizeBytes = sizeBytes;
    clip.support = support;
    clip.meta = std::move(meta);
    return clip;
}

// One day holding one reel of the clips.
inline CameraReportModel oneReel(std::vector<ReportClip> clips, const std::string& reel = "A001") {
    CameraReportModel model;
    model.days.push_back(ReportDay{"2024-05-01", {ReportReel{reel, std::move(clips)}}});
    return model;
}

// Metadata of a clip shot at `fps`, starting at `start`, lasting `seconds`.
inline ClipMetadata shot(std::optional<double> fps, std::optional<std::string> start = std::nullopt,
                         std::optional<double> seconds = std::nullopt) {
    ClipMetadata meta;
    meta.frameRate = fps;
    meta.startTimecode = std::move(start);
    meta.durationSec = seconds;
    return meta;
}

}  // namespace marlox::test
