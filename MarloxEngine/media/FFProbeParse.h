#pragma once
// Reading what ffprobe prints for "-v error -of json -show_format -show_streams <file>": a clip's
// facts from its first video stream, its audio layout, camera tags and start timecode; how far
// the first audio stream starts after the video; and the video's colour-matrix name. Numbers may
// arrive as JSON numbers or as text. Takes the tool's output as bytes and touches no file; bad
// input gives none, never an exception. Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "media/ClipMetadata.h"

namespace marlox::FFProbeParse {

// Most bytes of output read; ffprobe's answer for a clip is a few kilobytes.
inline constexpr std::size_t maxBytes = 16u * 1024u * 1024u;

// None when the bytes are no JSON object or name no video stream. The creation date is left to
// the caller, who knows the file.
std::optional<ClipMetadata> metadata(std::string_view json);
// Seconds the first audio stream starts after the first video stream (negative: before).
std::optional<double> audioStartOffset(std::string_view json);
// The first video stream's "color_space", "unspecified" when it has none; none without video.
std::optional<std::string> colorMatrixTag(std::string_view json);
// "30000/1001", "16:9" or a plain number as a finite value; none for "0/0", "N/A" or blanks.
std::optional<double> parseRational(const std::optional<std::string>& text);

}  // namespace marlox::FFProbeParse
