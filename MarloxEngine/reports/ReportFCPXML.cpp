#include "reports/ReportFCPXML.h"

#include <algorithm>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "reports/EditorialTimecode.h"
#include "reports/ReportALE.h"
#include "text/EngineText.h"

namespace marlox::ReportFCPXML {

namespace {

// One planned asset.
struct Emitted {
    std::string id;
    const ReportClip* clip = nullptr;
    std::optional<std::string> formatID;
    std::int64_t startFrames = 0;  // 0 when the start was not placed
    std::optional<std::int64_t> lengthFrames;
    bool dropFrame = false;
    bool hasSourceTC = false;
};

// Decimal digits of an unsigned 128-bit value.
std::string decimalText(unsigned __int128 value) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

}  // namespace

std::string time(std::int64_t frames, std::int64_t num, std::int64_t den) {
    if (frames == 0) return "0s";
    const bool negative = frames < 0;
    // 128 bits: a start hours into the day times a 1001 numerator must not wrap.
    unsigned __int128 numerator = static_cast<unsigned __int128>(negative ? -static_cast<__int128>(frames) : frames) *
                                  static_cast<unsigned __int128>(num);
    unsigned __int128 denominator = static_cast<unsigned __int128>(den);
    unsigned __int128 a = numerator, b = denominator;
    while (b != 0) {
        const unsigned __int128 r = a % b;
        a = b;
        b = r;
    }
    if (a > 1) {
        numerator /= a;
        denominator /= a;
    }
    const std::string sign = negative ? "-" : "";
    if (denominator == 1) return sign + decimalText(numerator) + "s";
    return sign + decimalText(numerator) + "/" + decimalText(denominator) + "s";
}

std::optional<CameraTableExport> fcpxml(const CameraReportModel& model, const NLEExportOptions& options) {
    const double fps = options.fps ? *options.fps : ReportALE::dominantFrameRate(model).value_or(0);
    const auto frame = NLEExport::frameDuration(fps);
    if (!frame) return std::nullopt;
    const auto at = [&](std::int64_t frames) { return time(frames, frame->num, frame->den); };

    CameraTableExport result;
    result.frameRate = fps;
    result.videoFormat = ReportALE::videoFormat(model);
    std::vector<ReportClip> clips;
    for (auto& clip : model.allClips()) {
        if (clip.support == ClipSupport::imageSequence) ++result.imageSequencesExcluded;
        else clips.push_back(std::move(clip));
    }

    // Formats take the first ids, in the order their picture sizes are first met.
    std::vector<std::pair<std::string, const ClipMetadata*>> sizes;
    const auto sizeOf = [](const ClipMetadata& meta) -> std::optional<std::string> {
        if (!meta.width || !meta.height || *meta.width <= 0 || *meta.height <= 0) return std::nullopt;
        return fmt::format("{}x{}", *meta.width, *meta.height);
    };
    const auto formatIndex = [&](const std::string& size) {
        return std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.first == size; }) - sizes.begin();
    };
    for (const auto& clip : clips)
        if (const auto size = sizeOf(clip.meta); size && formatIndex(*size) == static_cast<std::ptrdiff_t>(sizes.size()))
            sizes.emplace_back(*size, &clip.meta);

    std::vector<Emitted> assets;
    for (const auto& clip : clips) {
        Emitted asset;
        asset.id = fmt::format("r{}", sizes.size() + assets.size() + 1);
        asset.clip = &clip;
        if (const auto size = sizeOf(clip.meta)) asset.formatID = fmt::format("r{}", formatIndex(*size) + 1);
        asset.lengthFrames = NLEExport::lengthFrames(clip.meta, fps);
        const auto start = NLEExport::startFrames(clip.meta, fps);
        if (const auto* placed = std::get_if<NLEExport::PlacedStart>(&start)) {
            asset.startFrames = placed->frame;
            asset.dropFrame = placed->dropFrame;
            asset.hasSourceTC = true;
            if (placed->downgradedDropFrame) ++result.clipsWithDowngradedDropFrame;
        } else if (std::holds_alternative<NLEExport::ForeignRate>(start)) {
            ++result.clipsAtForeignRate;
        } else {
            ++result.clipsWithoutTimecode;
        }
        assets.push_back(std::move(asset));
    }

    NLEExport::XmlLines doc;
    doc.line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    doc.open(0, "fcpxml", {{"version", std::string(version)}});
    doc.open(2, "resources");
    for (std::size_t i = 0; i < sizes.size(); ++i)
        doc.open(4, "format",
                 {{"id", fmt::format("r{}", i + 1)},
                  {"frameDuration", at(1)},
                  {"width", fmt::format("{}", *sizes[i].second->width)},
                  {"height", fmt::format("{}", *sizes[i].second->height)}},
                 true);
    for (const auto& asset : assets) {
        const ClipMetadata& meta = asset.clip->meta;
        const std::string letters = ReportALE::trackLetters(*asset.clip);
        const bool video = letters.find('V') != std::string::npos;
        const bool audio = letters.find('A') != std::string::npos;
        NLEExport::XmlLines::Attributes attributes{{"id", asset.id},
                                                   {"name", NLEExport::xmlEscape(asset.clip->name)},
                                                   {"uid", NLEExport::assetUID(*asset.clip)},
                                                   {"start", at(asset.startFrames)}};
        if (asset.lengthFrames) attributes.emplace_back("duration", at(*asset.lengthFrames));
        if (video) {
            attributes.emplace_back("hasVideo", "1");
            attributes.emplace_back("videoSources", "1");
        }
        if (audio) {
            attributes.emplace_back("hasAudio", "1");
            attributes.emplace_back("audioSources", "1");
            if (meta.audioChannels && *meta.audioChannels >= 1)
                attributes.emplace_back("audioChannels", fmt::format("{}", *meta.audioChannels));
        }
        if (asset.formatID && video) attributes.emplace_back("format", *asset.formatID);
        doc.open(4, "asset", attributes);
        doc.open(6, "media-rep",
                 {{"kind", "original-media"},
                  {"src", NLEExport::xmlEscape(
                              NLEExport::fileURL(NLEExport::emittedPath(*asset.clip, options.relinkRoot), false))}},
                 true);
        doc.close(4, "asset");
    }
    doc.close(2, "resources");
    doc.open(2, "library");
    doc.open(4, "event",
             {{"name", NLEExport::xmlEscape(options.eventName.value_or(std::string(NLEExport::defaultEventName)))}});
    for (const auto& asset : assets) {
        const bool video = ReportALE::trackLetters(*asset.clip).find('V') != std::string::npos;
        NLEExport::XmlLines::Attributes attributes{
            {"name", NLEExport::xmlEscape(asset.clip->name)}, {"ref", asset.id}, {"start", at(asset.startFrames)}};
        if (asset.lengthFrames) attributes.emplace_back("duration", at(*asset.lengthFrames));
        if (asset.formatID && video) attributes.emplace_back("format", *asset.formatID);
        if (asset.hasSourceTC) attributes.emplace_back("tcFormat", asset.dropFrame ? "DF" : "NDF");
        doc.open(6, "asset-clip", attributes, true);
    }
    doc.close(4, "event");
    doc.close(2, "library");
    doc.close(0, "fcpxml");
    result.text = doc.take();
    result.rowCount = static_cast<std::int64_t>(assets.size());
    return result;
}

std::string noFrameRateReason() {
    return appText(
        "No FCPXML was written: not one clip in this report reported a frame rate, and every time value in an FCPXML "
        "(an asset's start, its duration, a format's frame duration) is a fraction of the project rate. Without a rate "
        "there is nothing to be a fraction of. Set the project frame rate and export again.");
}

std::string unsupportedRateReason(double fps) {
    return appText(
        "No FCPXML was written: this report's frame rate (%@) is not one of the rates an exact FCPXML time value "
        "exists for (23.976, 24, 25, 29.97, 30, 48, 50, 59.94, 60). FCPXML states every time as a whole-number "
        "fraction, and an approximated fraction drifts a frame every few hours of timeline, which arrives as a sync "
        "error, not as an error. Set the project frame rate to the rate the footage was actually shot at and export "
        "again.",
        {ReportALE::fmtFPS(fps)});
}

}  // namespace marlox::ReportFCPXML
