#pragma once
// A clip's first picture made small: decoded in process (libavcodec), scaled with its pixel
// aspect and display rotation applied (libswscale), and written as PNG (libpng) under a private
// working name that becomes the final name only once the file is whole. Stateless; any thread.
#include <filesystem>
#include <optional>

#include "media/ClipPicture.h"
#include "media/MediaInput.h"

namespace marlox::ClipThumbnail {

// The first decodable picture of the first video stream, its longer side at most `maxDimension`
// pixels (never enlarged); none for a file without a decodable picture within the limits.
std::optional<ClipPicture> firstFrame(const std::filesystem::path& clip, int maxDimension,
                                      const MediaReadLimits& limits = {});

// Writes `picture` as an 8-bit RGBA PNG at `target`: into a working file beside it, flushed to
// the medium, then renamed over the target. False (and nothing left behind) on any failure.
bool writePng(const ClipPicture& picture, const std::filesystem::path& target);

// Whether `file` is a whole PNG: the signature at its head and the IEND chunk at its tail. A
// write that was cut short fails this.
bool isCompletePng(const std::filesystem::path& file);

}  // namespace marlox::ClipThumbnail
