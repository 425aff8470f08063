#include "media/BrokenMediaDetector.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace marlox {

namespace {

// Packets of the chosen stream read at most, in their stored form.
constexpr int samplePackets = 8;
// Packets of other streams passed over before the chosen one counts as empty.
constexpr int otherPackets = 4096;

struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

MediaIntegrityResult verdict(const std::filesystem::path& file, bool checked, bool openable, bool hasTrack,
                             bool decoded, std::optional<std::string> reason) {
    return {file.string(), checked, openable, hasTrack, decoded, std::move(reason)};
}

std::string timedOutReason(double seconds) {
    return appText("Reading this file took longer than %lld seconds and was stopped: the file may be damaged or "
                   "its volume stalled.",
                   {static_cast<std::int64_t>(std::ceil(seconds))});
}

std::string errorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

template <typename Keep> std::vector<MediaIntegrityResult> filtered(const std::vector<MediaIntegrityResult>& all, Keep keep) {
    std::vector<MediaIntegrityResult> kept;
    std::ranges::copy_if(all, std::back_inserter(kept), keep);
    return kept;
}

}  // namespace

std::vector<MediaIntegrityResult> MediaIntegrityReport::broken() const {
    return filtered(results, [](const MediaIntegrityResult& r) { return r.isBroken(); });
}
std::vector<MediaIntegrityResult> MediaIntegrityReport::good() const {
    return filtered(results, [](const MediaIntegrityResult& r) { return r.isGood(); });
}
std::vector<MediaIntegrityResult> MediaIntegrityReport::unchecked() const {
    return filtered(results, [](const MediaIntegrityResult& r) { return r.isUnchecked(); });
}

std::optional<EngineText> MediaIntegrityReport::summaryText() const {
    if (results.empty()) return std::nullopt;
    const auto n = static_cast<std::int64_t>(results.size());
    const auto b = static_cast<std::int64_t>(broken().size());
    const auto u = static_cast<std::int64_t>(unchecked().size());
    const auto g = static_cast<std::int64_t>(good().size());
    EngineText inner =
        b > 0 && u > 0
            ? EngineText("%lld files would not decode; %lld could not be checked here (no decoder for that format), of "
                         "%lld media files checked",
                         {b, u, n})
        : b > 0 ? EngineText("%lld files would not decode, of %lld media files checked", {b, n})
        : u > 0 ? EngineText("%lld could not be checked here (no decoder for that format), of %lld media files checked",
                             {u, n})
                : EngineText("%lld of %lld media files opened and decoded", {g, n});
    if (notExamined <= 0) return inner;
    return EngineText("Only the first %lld of %lld media files were examined: %@", {n, n + notExamined, inner});
}

std::optional<std::string> MediaIntegrityReport::summary() const {
    if (const auto text = summaryText()) return text->app();
    return std::nullopt;
}

namespace BrokenMediaDetector {

MediaIntegrityResult check(const std::filesystem::path& file, ClipSupport support, const MediaReadLimits& limits) {
    if (support != ClipSupport::avfoundation && support != ClipSupport::audio)
        return verdict(file, false, false, false, false,
                       appText("Not checked: no decoder for %@ on this machine.", {badge(support)}));

    MediaInput::Failure failure{};
    auto input = MediaInput::open(file, limits, &failure);
    if (!input) {
        if (failure == MediaInput::Failure::timedOut)
            return verdict(file, true, false, false, false, timedOutReason(limits.deadlineSeconds));
        return verdict(file, true, false, false, false,
                       appText("AVFoundation could not open this file: the container is unreadable."));
    }
    const AVStream* stream = input->firstVideoStream();
    if (!stream) stream = input->firstAudioStream();
    if (!stream) {
        if (input->timedOut()) return verdict(file, true, true, false, false, timedOutReason(input->deadlineSeconds()));
        return verdict(file, true, true, false, false, appText("The file opened but declares no video or audio track."));
    }

    Packet packet;
    if (!packet.packet) return verdict(file, true, true, true, false, appText("The file's track could not be read."));
    int error = 0;
    for (int mine = 0, others = 0; mine < samplePackets && others < otherPackets;) {
        error = av_read_frame(input->context(), packet.packet);
        if (error < 0) break;
        const bool ours = packet.packet->stream_index == stream->index;
        const bool counts = ours && packet.packet->size > 0 && packet.packet->data;
        av_packet_unref(packet.packet);
        if (counts) return verdict(file, true, true, true, true, std::nullopt);
        ours ? ++mine : ++others;
    }
    if (input->timedOut()) return verdict(file, true, true, true, false, timedOutReason(input->deadlineSeconds()));
    const std::string detail = error < 0 && error != AVERROR_EOF
                                   ? errorText(error)
                                   : appText("the track carried no sample data");
    return verdict(file, true, true, true, false,
                   appText("The file opened but no sample could be read from its first track: %@. The essence is "
                           "missing or damaged.",
                           {detail}));
}

MediaIntegrityReport scan(const std::vector<std::pair<std::filesystem::path, ClipSupport>>& files, std::int64_t limit,
                          const MediaReadLimits& limits) {
    MediaIntegrityReport report;
    const auto take = std::min<std::int64_t>(std::max<std::int64_t>(limit, 0), static_cast<std::int64_t>(files.size()));
    for (std::int64_t i = 0; i < take; ++i) {
        if (limits.cancel && limits.cancel->cancelled()) break;
        auto result = check(files[static_cast<std::size_t>(i)].first, files[static_cast<std::size_t>(i)].second, limits);
        // A check the cancel cut short reached no judgement worth keeping.
        if (limits.cancel && limits.cancel->cancelled()) break;
        report.results.push_back(std::move(result));
    }
    report.notExamined = std::max<std::int64_t>(
        static_cast<std::int64_t>(files.size()) - static_cast<std::int64_t>(report.results.size()), 0);
    return report;
}

MediaIntegrityReport scan(const CameraReportModel& model, std::int64_t limit, const MediaReadLimits& limits) {
    std::vector<std::pair<std::filesystem::path, ClipSupport>> files;
    for (const ReportClip& clip : model.allClips()) files.emplace_back(clip.absPath, clip.support);
    return scan(files, limit, limits);
}

}  // namespace BrokenMediaDetector

}  // namespace marlox
