#pragma once
// The clips among the files an offload delivered, each described for the transfer record
// (duration, picture size, codec, file size, audio channels) with a small PNG of its first
// picture kept in the thumbnail cache, and the cache kept bounded in age and size. Stateless;
// any thread; a probe reads one clip at a time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/ClipProbe.h"
#include "media/MediaInput.h"
#include "model/ClipMeta.h"
#include "text/Clock.h"

namespace marlox::Clips {

// Lower-case extensions of the files listed as clips.
const std::set<std::string, std::less<>>& mediaExtensions();
inline constexpr std::int64_t probeCap = 500;
inline constexpr std::int64_t thumbnailCap = 60;
inline constexpr int thumbnailSize = 320;
inline constexpr std::int64_t cacheMaxAgeDays = 30;
inline constexpr std::int64_t cacheMaxBytes = 209'715'200;

bool isMediaFile(std::string_view path);
// How many of `rels` are clips, at most `cap` (a negative cap counts as 0).
std::int64_t expectedClipCount(const std::vector<std::string>& rels, std::int64_t cap);
// $XDG_CACHE_HOME/marlox-zidodev/clip-thumbnails; not created here.
std::filesystem::path defaultCacheDir();
// The clip's thumbnail name: its file name (at most 80 characters and 200 bytes), "-", 32 hex
// digits of the SHA-256 of its path, size and modification time, ".png". None when the file's
// size cannot be read. A changed clip gets a new name.
std::optional<std::string> cacheFileName(const std::filesystem::path& clip);

struct ProbeOptions {
    std::int64_t cap = probeCap;
    std::int64_t thumbnailCap = Clips::thumbnailCap;
    bool makeThumbnails = true;
    MediaReadLimits limits;
    const ContainerProbeRegistry* probes = nullptr;  // none: the shared registry
};

// One ClipInfo per clip among `rels` (relative to `root`), in their order, the first `cap`
// clips only; a clip whose file is gone keeps only its path. Never fails.
std::vector<ClipInfo> probe(const std::filesystem::path& root, const std::vector<std::string>& rels,
                            const std::optional<std::filesystem::path>& cacheDir, const ProbeOptions& options = {});

// The absolute path of the clip's thumbnail in `folder` (created when missing), made when no
// whole one is there yet; none when no picture can be had.
std::optional<std::string> thumbnail(const std::filesystem::path& clip, const std::filesystem::path& folder,
                                     const MediaReadLimits& limits = {},
                                     const ContainerProbeRegistry* probes = nullptr);

// Removes the cache's PNG files older than `maxAgeDays`, then the oldest until the rest add up
// to `maxBytes`; other files are never touched. The number removed; 0 when the folder cannot
// be listed.
std::int64_t pruneCache(const std::optional<std::filesystem::path>& folder, std::int64_t maxAgeDays,
                        std::int64_t maxBytes, Moment now);

}  // namespace marlox::Clips
