#pragma once
// One total of audio channels over a clip's audio streams, from counts a prober already has or
// read from the file itself through libavformat under a deadline. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

struct AVCodecParameters;

namespace marlox::AudioChannels {

// Seconds a file may take to tell its streams before the read is given up.
inline constexpr double readDeadlineSeconds = 10;

// The channel count libavformat states for one stream, whichever form its version keeps.
int channelsOf(const AVCodecParameters& parameters);

// The sum of the counts above 0; none when that sum is 0.
std::optional<std::int64_t> total(const std::vector<std::int64_t>& counts);

// `total` of the channel counts of every audio stream of the media file at `file`; none when it
// is not a regular file, cannot be opened or read within `deadlineSeconds`, or has no audio.
std::optional<std::int64_t> totalIn(const std::filesystem::path& file, double deadlineSeconds = readDeadlineSeconds);

}  // namespace marlox::AudioChannels
