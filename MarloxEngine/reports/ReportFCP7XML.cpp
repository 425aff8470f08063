#include "reports/ReportFCP7XML.h"

#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "media/ClipGrouping.h"
#include "reports/EditorialTimecode.h"
#include "reports/ReportALE.h"
#include "text/EngineText.h"

namespace marlox::ReportFCP7XML {

std::string rateBlock(std::string_view indent, std::int64_t timebase, bool ntsc) {
    return fmt::format("{0}<rate>\n{0}  <timebase>{1}</timebase>\n{0}  <ntsc>{2}</ntsc>\n{0}</rate>\n", indent, timebase,
                       ntsc ? "TRUE" : "FALSE");
}

std::optional<CameraTableExport> xmeml(const CameraReportModel& model, const NLEExportOptions& options) {
    const double fps = options.fps ? *options.fps : ReportALE::dominantFrameRate(model).value_or(0);
    const std::int64_t timebase = ReportALE::nominalRate(fps);
    if (!NLEExport::frameDuration(fps) || timebase < 1) return std::nullopt;
    const bool ntsc = NLEExport::isNTSCRate(fps);
    const auto rate = [&](int indent) { return rateBlock(std::string(static_cast<std::size_t>(indent), ' '), timebase, ntsc); };

    CameraTableExport result;
    result.frameRate = fps;
    result.videoFormat = ReportALE::videoFormat(model);
    NLEExport::XmlLines doc;
    doc.line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    doc.line(0, "<!DOCTYPE xmeml>");
    doc.open(0, "xmeml", {{"version", std::string(version)}});
    doc.open(2, "bin");
    doc.leaf(4, "name", NLEExport::xmlEscape(options.eventName.value_or(std::string(NLEExport::defaultEventName))));
    doc.open(4, "children");
    std::int64_t number = 0;
    for (const auto& clip : model.allClips()) {
        if (clip.support == ClipSupport::imageSequence) {
            ++result.imageSequencesExcluded;
            continue;
        }
        ++number;
        const ClipMetadata& meta = clip.meta;
        const auto length = NLEExport::lengthFrames(meta, fps);
        const auto start = NLEExport::startFrames(meta, fps);
        const std::string letters = ReportALE::trackLetters(clip);
        const std::string name = NLEExport::xmlEscape(clip.name);

        doc.open(6, "clip", {{"id", fmt::format("masterclip-{}", number)}});
        doc.leaf(8, "name", name);
        if (length) doc.leaf(8, "duration", fmt::format("{}", *length));
        doc.append(rate(8));
        doc.open(8, "file", {{"id", fmt::format("file-{}", number)}});
        doc.leaf(10, "name", name);
        doc.leaf(10, "pathurl",
                 NLEExport::xmlEscape(NLEExport::fileURL(NLEExport::emittedPath(clip, options.relinkRoot), true)));
        doc.append(rate(10));
        if (length) doc.leaf(10, "duration", fmt::format("{}", *length));
        if (const auto* placed = std::get_if<NLEExport::PlacedStart>(&start)) {
            if (placed->downgradedDropFrame) ++result.clipsWithDowngradedDropFrame;
            doc.open(10, "timecode");
            doc.append(rate(12));
            doc.leaf(12, "string", ReportALE::timecode(placed->frame, fps, placed->dropFrame));
            doc.leaf(12, "frame", fmt::format("{}", placed->frame));
            doc.leaf(12, "displayformat", placed->dropFrame ? "DF" : "NDF");
            doc.open(12, "reel");
            doc.leaf(14, "name", NLEExport::xmlEscape(MediaScan::reelName(clip)));
            doc.close(12, "reel");
            doc.close(10, "timecode");
        } else if (std::holds_alternative<NLEExport::ForeignRate>(start)) {
            ++result.clipsAtForeignRate;
        } else {
            ++result.clipsWithoutTimecode;
        }
        const bool video = letters.find('V') != std::string::npos && meta.width && meta.height;
        const bool audio = letters.find('A') != std::string::npos && meta.audioChannels && *meta.audioChannels >= 1;
        if (video || audio) {
            doc.open(10, "media");
            if (video) {
                doc.open(12, "video");
                doc.open(14, "samplecharacteristics");
                doc.append(rate(16));
                doc.leaf(16, "width", fmt::format("{}", *meta.width));
                doc.leaf(16, "height", fmt::format("{}", *meta.height));
                doc.close(14, "samplecharacteristics");
                doc.close(12, "video");
            }
            if (audio) {
                doc.open(12, "audio");
                doc.leaf(14, "channelcount", fmt::format("{}", *meta.audioChannels));
                doc.close(12, "audio");
            }
            doc.close(10, "media");
        }
        doc.close(8, "file");
        doc.close(6, "clip");
    }
    doc.close(4, "children");
    doc.close(2, "bin");
    doc.close(0, "xmeml");
    result.text = doc.take();
    result.rowCount = number;
    return result;
}

std::string noFrameRateReason() {
    return appText(
        "No FCP7 XML was written: not one clip in this report reported a frame rate, and an xmeml clip's duration and "
        "its timecode are both FRAME COUNTS: numbers that only exist relative to a rate. Without a rate there is "
        "nothing to count. Set the project frame rate and export again.");
}

std::string unsupportedRateReason(double fps) {
    return appText(
        "No FCP7 XML was written: this report's frame rate (%@) is not one of the rates xmeml can state exactly "
        "(23.976, 24, 25, 29.97, 30, 48, 50, 59.94, 60). xmeml expresses a rate as a whole-number timebase plus an NTSC "
        "flag, so a rate outside that set could only be written by rounding the timebase, which imports silently and "
        "puts every clip's timecode at the wrong frame. Set the project frame rate to the rate the footage was "
        "actually shot at and export again.",
        {ReportALE::fmtFPS(fps)});
}

}  // namespace marlox::ReportFCP7XML
