#pragma once
// One media file opened through libavformat for reading, under a deadline and a cancel request:
// every blocking step of the library (open, header, packet reads) asks whether to go on, so a
// damaged clip or a stalled USB or network volume ends the read instead of hanging it. Owned by
// one thread at a time.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/CancelBox.h"

struct AVFormatContext;
struct AVStream;

namespace marlox {

struct MediaReadLimits {
    // Seconds the whole read of one file may take.
    double deadlineSeconds = 30;
    // A request to stop, polled by the library between blocking steps.
    std::shared_ptr<const CancelBox> cancel;
};

class MediaInput {
public:
    enum class Failure { notRegularFile, unreadable, timedOut, cancelled };

    // A regular file only: a FIFO or device named like a clip would block the open itself.
    static std::optional<MediaInput> open(const std::filesystem::path& file, const MediaReadLimits& limits,
                                          Failure* failure = nullptr);

    MediaInput(MediaInput&&) noexcept;
    MediaInput& operator=(MediaInput&&) noexcept;
    ~MediaInput();

    AVFormatContext* context() const { return context_; }
    // Reads the first packets to learn what the header leaves open (durations, layouts, rates);
    // false when that read failed or was stopped, and what the header told still stands.
    bool findStreamInfo();
    // The first video stream that is a picture sequence (not a cover image), else none.
    AVStream* firstVideoStream() const;
    AVStream* firstAudioStream() const;

    // Why the library was told to stop, checked after a failed step.
    bool timedOut() const;
    bool cancelled() const;
    double deadlineSeconds() const;

private:
    struct Watch;
    MediaInput(AVFormatContext* context, std::unique_ptr<Watch> watch);
    AVFormatContext* context_ = nullptr;
    std::unique_ptr<Watch> watch_;
};

}  // namespace marlox
