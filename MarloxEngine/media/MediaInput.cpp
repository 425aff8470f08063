#include "media/MediaInput.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

namespace marlox {

struct MediaInput::Watch {
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline;
    double seconds = 0;
    std::shared_ptr<const CancelBox> cancel;

    bool pastDeadline() const { return Clock::now() >= deadline; }
    bool isCancelled() const { return cancel && cancel->cancelled(); }
    // Asked by libavformat between blocking steps: non-zero ends the step.
    static int interrupt(void* opaque) {
        const auto* watch = static_cast<const Watch*>(opaque);
        return watch->isCancelled() || watch->pastDeadline() ? 1 : 0;
    }
};

std::optional<MediaInput> MediaInput::open(const std::filesystem::path& file, const MediaReadLimits& limits,
                                           Failure* failure) {
    const auto fail = [&](Failure why) {
        if (failure) *failure = why;
        return std::nullopt;
    };
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(Failure::notRegularFile);
    auto watch = std::make_unique<Watch>();
    watch->seconds = limits.deadlineSeconds > 0 ? std::min(limits.deadlineSeconds, 86400.0) : 0.0;
    watch->deadline = Watch::Clock::now() +
                      std::chrono::duration_cast<Watch::Clock::duration>(std::chrono::duration<double>(watch->seconds));
    watch->cancel = limits.cancel;
    AVFormatContext* context = avformat_alloc_context();
    if (!context) return fail(Failure::unreadable);
    context->interrupt_callback.callback = &Watch::interrupt;
    context->interrupt_callback.opaque = watch.get();
    // On failure the context is freed and the pointer cleared.
    if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) {
        if (watch->isCancelled()) return fail(Failure::cancelled);
        return fail(watch->pastDeadline() ? Failure::timedOut : Failure::unreadable);
    }
    return MediaInput(context, std::move(watch));
}

MediaInput::MediaInput(AVFormatContext* context, std::unique_ptr<Watch> watch)
    : context_(context), watch_(std::move(watch)) {}

MediaInput::MediaInput(MediaInput&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), watch_(std::move(other.watch_)) {}

MediaInput& MediaInput::operator=(MediaInput&& other) noexcept {
    if (this != &other) {
        avformat_close_input(&context_);
        context_ = std::exchange(other.context_, nullptr);
        watch_ = std::move(other.watch_);
    }
    return *this;
}

MediaInput::~MediaInput() { avformat_close_input(&context_); }

bool MediaInput::findStreamInfo() { return avformat_find_stream_info(context_, nullptr) >= 0; }

AVStream* MediaInput::firstVideoStream() const {
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        AVStream* stream = context_->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

AVStream* MediaInput::firstAudioStream() const {
    for (unsigned i = 0; i < context_->nb_streams; ++i)
        if (context_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return context_->streams[i];
    return nullptr;
}

bool MediaInput::timedOut() const { return watch_->pastDeadline() && !watch_->isCancelled(); }
bool MediaInput::cancelled() const { return watch_->isCancelled(); }
double MediaInput::deadlineSeconds() const { return watch_->seconds; }

}  // namespace marlox
