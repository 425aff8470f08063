#pragma once
// Whether each clip of a camera report still opens and yields stored sample data from its first
// video (else audio) stream: good, broken with the reason in words, or not checked where no
// decoder route exists on this machine. Reads at most 8 packets of the chosen stream per file,
// under the read deadline; keeps no state. Any thread; a scan checks one file at a time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/CameraReportModel.h"
#include "media/MediaInput.h"
#include "text/EngineText.h"

namespace marlox {

struct MediaIntegrityResult {
    std::string path;
    bool checked = false;        // a judgement was reached
    bool openable = false;       // the container opened
    bool hasTrack = false;       // it declares a video or audio stream
    bool decodedSample = false;  // a packet carrying data was read from that stream
    std::optional<std::string> reason;  // in the interface language; none for a good file

    bool isGood() const { return checked && openable && hasTrack && decodedSample; }
    bool isBroken() const { return checked && !(openable && hasTrack && decodedSample); }
    bool isUnchecked() const { return !checked; }
    friend bool operator==(const MediaIntegrityResult&, const MediaIntegrityResult&) = default;
};

struct MediaIntegrityReport {
    std::vector<MediaIntegrityResult> results;  // in the order examined
    std::int64_t notExamined = 0;               // left out by the limit or a cancel

    std::vector<MediaIntegrityResult> broken() const;
    std::vector<MediaIntegrityResult> good() const;
    std::vector<MediaIntegrityResult> unchecked() const;
    // None without results.
    std::optional<EngineText> summaryText() const;
    std::optional<std::string> summary() const;
    friend bool operator==(const MediaIntegrityReport&, const MediaIntegrityReport&) = default;
};

namespace BrokenMediaDetector {

inline constexpr std::int64_t defaultLimit = 5000;

MediaIntegrityResult check(const std::filesystem::path& file, ClipSupport support, const MediaReadLimits& limits = {});
// The first max(limit, 0) files, one after another; a cancel ends the scan and the rest count as
// not examined.
MediaIntegrityReport scan(const std::vector<std::pair<std::filesystem::path, ClipSupport>>& files,
                          std::int64_t limit = defaultLimit, const MediaReadLimits& limits = {});
MediaIntegrityReport scan(const CameraReportModel& model, std::int64_t limit = defaultLimit,
                          const MediaReadLimits& limits = {});

}  // namespace BrokenMediaDetector

}  // namespace marlox
