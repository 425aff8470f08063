#include "reports/CameraTableExport.h"

#include <fmt/format.h>

#include "reports/EditorialTimecode.h"
#include "text/EngineText.h"

namespace marlox {

namespace {

// The sentences whose counts are above 0, joined by single spaces; none without one.
std::optional<std::string> spaceJoined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const auto& sentence : sentences) text += (text.empty() ? "" : " ") + sentence;
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> CameraTableExport::disclosure() const {
    std::vector<std::string> sentences;
    if (clipsWithoutTimecode > 0)
        sentences.push_back(appText(
            "%@ of %lld clips carried no start timecode in the source, so their Start, End and Duration cells are "
            "empty. They are not logged with 00:00:00:00. That would stack every unlogged clip at the head of the "
            "timeline and look like real timecode.",
            {fmt::format("{}", clipsWithoutTimecode), rowCount}));
    if (clipsAtForeignRate > 0)
        sentences.push_back(appText(
            "%lld clips carried a start timecode at a frame rate other than this export's %@ fps that does not fall "
            "on a whole frame at that rate, so their Start, End and Duration cells are empty rather than a converted "
            "value that would be wrong by part of a frame. Export at the rate that footage was shot at to log them "
            "exactly.",
            {clipsAtForeignRate, ReportALE::fmtFPS(frameRate)}));
    if (clipsWithUnreadableTimecode > 0)
        sentences.push_back(appText(
            "%lld clips carried a start timecode that is not a valid timecode at their frame rate (a frame number at "
            "or above the rate, for example), so their Start, End and Duration cells are empty. The unreadable value "
            "is not copied into the file: Media Composer rejects a whole ALE over one timecode it cannot parse.",
            {clipsWithUnreadableTimecode}));
    if (clipsWithDowngradedDropFrame > 0)
        sentences.push_back(appText(
            "%lld clips carried a drop-frame timecode (a semicolon before the frames) at a rate that has no drop-frame "
            "form (drop-frame exists only at 29.97 and 59.94), so they are logged as non-drop here rather than as a "
            "drop-frame value the rate cannot carry.",
            {clipsWithDowngradedDropFrame}));
    return spaceJoined(sentences);
}

std::optional<std::string> CameraTableExport::nleDisclosure() const {
    std::vector<std::string> sentences;
    if (clipsWithoutTimecode > 0)
        sentences.push_back(appText(
            clipsWithoutTimecode == 1
                ? "%@ of %lld clips carried no start timecode in the source, so it starts at zero in this project file. "
                  "That zero is a placeholder, not a timecode that was read: clips that genuinely start at 00:00:00:00 "
                  "are indistinguishable from them here, which is why it is said out loud rather than left to be "
                  "discovered in an assembly."
                : "%@ of %lld clips carried no start timecode in the source, so they start at zero in this project "
                  "file. That zero is a placeholder, not a timecode that was read: clips that genuinely start at "
                  "00:00:00:00 are indistinguishable from them here, which is why it is said out loud rather than left "
                  "to be discovered in an assembly.",
            {fmt::format("{}", clipsWithoutTimecode), rowCount}));
    if (clipsAtForeignRate > 0)
        sentences.push_back(appText(
            "%lld clips carried a start timecode at frame rates other than this project's, and they do not fall on a "
            "whole project frame. Those clips start at zero here rather than at a converted value that would be wrong "
            "by part of a frame. Export at the rate that footage was shot at to place it exactly.",
            {clipsAtForeignRate}));
    if (clipsWithDowngradedDropFrame > 0)
        sentences.push_back(appText(
            "%lld clips carried a drop-frame timecode (a semicolon before the frames) at a rate that has no drop-frame "
            "form (drop-frame exists only at 29.97 and 59.94), so they are stated as non-drop here rather than flagged "
            "DF beside a rate that cannot be DF.",
            {clipsWithDowngradedDropFrame}));
    if (imageSequencesExcluded > 0)
        sentences.push_back(appText(
            "%lld image sequences are not included: a frame-sequence asset needs a sequence-aware import this export "
            "does not fabricate. Emitting one as a single file would point the NLE at the first frame and call it the "
            "whole run.",
            {imageSequencesExcluded}));
    return spaceJoined(sentences);
}

}  // namespace marlox
