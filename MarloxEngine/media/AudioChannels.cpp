#include "media/AudioChannels.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/version.h>
}

namespace marlox::AudioChannels {

namespace {

using Clock = std::chrono::steady_clock;

// Asked by libavformat between blocking steps: non-zero ends the read.
int pastDeadline(void* opaque) { return Clock::now() >= *static_cast<const Clock::time_point*>(opaque) ? 1 : 0; }

int channelsOf(const AVCodecParameters& parameters) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 28, 100)
    return parameters.ch_layout.nb_channels;
#else
    return parameters.channels;
#endif
}

struct Input {
    AVFormatContext* context = nullptr;
    ~Input() { avformat_close_input(&context); }
};

}  // namespace

std::optional<std::int64_t> total(const std::vector<std::int64_t>& counts) {
    std::int64_t sum = 0;
    for (const auto count : counts)
        if (count > 0) sum += count;
    if (sum > 0) return sum;
    return std::nullopt;
}

std::optional<std::int64_t> totalIn(const std::filesystem::path& file, double deadlineSeconds) {
    // A FIFO or device named like a clip would block the open itself.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const double seconds = deadlineSeconds > 0 ? std::min(deadlineSeconds, 86400.0) : 0.0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

    Input input;
    input.context = avformat_alloc_context();
    if (!input.context) return std::nullopt;
    input.context->interrupt_callback.callback = pastDeadline;
    input.context->interrupt_callback.opaque = const_cast<Clock::time_point*>(&deadline);
    // On failure the context is freed and the pointer cleared.
    if (avformat_open_input(&input.context, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;

    const auto audioStreams = [&] {
        std::vector<const AVStream*> streams;
        for (unsigned i = 0; i < input.context->nb_streams; ++i)
            if (input.context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                streams.push_back(input.context->streams[i]);
        return streams;
    };
    auto streams = audioStreams();
    // Containers whose header does not state every stream or layout tell them in their first packets.
    bool unknown = (input.context->ctx_flags & AVFMTCTX_NOHEADER) != 0 && streams.empty();
    for (const auto* stream : streams) unknown = unknown || channelsOf(*stream->codecpar) <= 0;
    if (unknown) {
        if (avformat_find_stream_info(input.context, nullptr) < 0) return std::nullopt;
        streams = audioStreams();
    }
    std::vector<std::int64_t> counts;
    for (const auto* stream : streams) counts.push_back(channelsOf(*stream->codecpar));
    return total(counts);
}

}  // namespace marlox::AudioChannels
