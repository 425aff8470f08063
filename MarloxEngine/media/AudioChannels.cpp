#include "media/AudioChannels.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/version.h>
}

#include "media/MediaInput.h"

namespace marlox::AudioChannels {

int channelsOf(const AVCodecParameters& parameters) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 28, 100)
    return parameters.ch_layout.nb_channels;
#else
    return parameters.channels;
#endif
}

std::optional<std::int64_t> total(const std::vector<std::int64_t>& counts) {
    std::int64_t sum = 0;
    for (const auto count : counts)
        if (count > 0) sum += count;
    if (sum > 0) return sum;
    return std::nullopt;
}

std::optional<std::int64_t> totalIn(const std::filesystem::path& file, double deadlineSeconds) {
    auto input = MediaInput::open(file, {.deadlineSeconds = deadlineSeconds});
    if (!input) return std::nullopt;
    AVFormatContext* context = input->context();

    const auto audioStreams = [&] {
        std::vector<const AVStream*> streams;
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                streams.push_back(context->streams[i]);
        return streams;
    };
    auto streams = audioStreams();
    // Containers whose header does not state every stream or layout tell them in their first packets.
    bool unknown = (context->ctx_flags & AVFMTCTX_NOHEADER) != 0 && streams.empty();
    for (const auto* stream : streams) unknown = unknown || channelsOf(*stream->codecpar) <= 0;
    if (unknown) {
        if (!input->findStreamInfo()) return std::nullopt;
        streams = audioStreams();
    }
    std::vector<std::int64_t> counts;
    for (const auto* stream : streams) counts.push_back(channelsOf(*stream->codecpar));
    return total(counts);
}

}  // namespace marlox::AudioChannels
