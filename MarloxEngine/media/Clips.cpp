#include "media/Clips.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "media/ClipThumbnail.h"
#include "media/MediaScan.h"
#include "platform/AppPaths.h"
#include "text/UnicodeText.h"

namespace marlox::Clips {

namespace {

std::string sha256Hex32(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length < 16)
        return {};
    std::string hex;
    for (unsigned i = 0; i < 16; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// A file name's first characters, cut further at a character boundary to fit `maxBytes`: Linux
// names are at most 255 bytes, and a name of 80 characters of another script can be 320.
std::string leadingName(const std::string& name, std::size_t characters, std::size_t maxBytes) {
    std::string kept = UnicodeText::prefixCharacters(name, characters);
    while (kept.size() > maxBytes) {
        const std::size_t count = UnicodeText::characterCount(kept);
        if (count <= 1) return kept.substr(0, maxBytes);
        kept = UnicodeText::prefixCharacters(kept, count - 1);
    }
    return kept;
}

}  // namespace

const std::set<std::string, std::less<>>& mediaExtensions() {
    static const auto set = [] {
        std::set<std::string, std::less<>> built{"mov", "mp4", "mxf", "m4v", "avi", "braw", "r3d", "crm",
                                                 "wav", "aif", "aiff", "mp3"};
        // Every video container the in-process reader opens.
        built.insert(MediaScan::videoExtensions().begin(), MediaScan::videoExtensions().end());
        return built;
    }();
    return set;
}

bool isMediaFile(std::string_view path) { return mediaExtensions().contains(MediaScan::ext(path)); }

std::int64_t expectedClipCount(const std::vector<std::string>& rels, std::int64_t cap) {
    const auto media = static_cast<std::int64_t>(std::ranges::count_if(rels, [](const std::string& rel) {
        return isMediaFile(rel);
    }));
    return std::min(media, std::max<std::int64_t>(cap, 0));
}

std::filesystem::path defaultCacheDir() { return AppPaths::cacheFolder() / "clip-thumbnails"; }

std::optional<std::string> cacheFileName(const std::filesystem::path& clip) {
    std::error_code error;
    const std::filesystem::path standard = std::filesystem::absolute(clip, error).lexically_normal();
    if (error) return std::nullopt;
    struct stat st {};
    if (::stat(standard.c_str(), &st) != 0) return std::nullopt;
    const double modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    std::string key = standard.string();
    key += '\0';
    key += fmt::format("{}", static_cast<std::int64_t>(st.st_size));
    key += '\0';
    key += fmt::format("{:.6f}", modified);
    const std::string hex = sha256Hex32(key);
    if (hex.empty()) return std::nullopt;
    return leadingName(standard.filename().string(), 80, 200) + "-" + hex + ".png";
}

std::optional<std::string> thumbnail(const std::filesystem::path& clip, const std::filesystem::path& folder,
                                     const MediaReadLimits& limits, const ContainerProbeRegistry* probes) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto name = cacheFileName(clip);
    if (!name) return std::nullopt;
    const std::filesystem::path target = folder / *name;
    // Only a whole file is reused; one cut short is made again.
    if (ClipThumbnail::isCompletePng(target)) return target.string();
    auto picture = ClipThumbnail::firstFrame(clip, thumbnailSize, limits);
    if (!picture) {
        const auto& registry = probes ? *probes : ContainerProbeRegistry::shared();
        if (const auto prober = registry.find(MediaScan::ext(clip.string())))
            picture = prober->firstFrame(clip, thumbnailSize);
    }
    if (!picture || !ClipThumbnail::writePng(*picture, target)) return std::nullopt;
    return target.string();
}

std::vector<ClipInfo> probe(const std::filesystem::path& root, const std::vector<std::string>& rels,
                            const std::optional<std::filesystem::path>& cacheDir, const ProbeOptions& options) {
    std::vector<std::string> kept;
    for (const std::string& rel : rels) {
        if (static_cast<std::int64_t>(kept.size()) >= std::max<std::int64_t>(options.cap, 0)) break;
        if (isMediaFile(rel)) kept.push_back(rel);
    }
    std::vector<ClipInfo> clips;
    if (kept.empty()) return clips;
    const std::filesystem::path folder = cacheDir ? *cacheDir : defaultCacheDir();
    std::int64_t thumbnails = 0;
    for (const std::string& rel : kept) {
        if (options.limits.cancel && options.limits.cancel->cancelled()) break;
        const std::filesystem::path file = root / rel;
        ClipInfo info{.rel = rel};
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            clips.push_back(std::move(info));
            continue;
        }
        if (S_ISREG(st.st_mode)) info.sizeBytes = static_cast<std::int64_t>(st.st_size);
        const ClipMetadata meta = ClipProbe::readInProcess(file, options.limits);
        info.durationSec = meta.durationSec;
        info.width = meta.width;
        info.height = meta.height;
        info.codec = meta.codec;
        info.audioChannels = meta.audioChannels;
        // A failed thumbnail does not use up the cap: later clips still get their attempt.
        if (options.makeThumbnails && thumbnails < options.thumbnailCap) {
            info.thumbnailPath = thumbnail(file, folder, options.limits, options.probes);
            if (info.thumbnailPath) ++thumbnails;
        }
        clips.push_back(std::move(info));
    }
    return clips;
}

std::int64_t pruneCache(const std::optional<std::filesystem::path>& folder, std::int64_t maxAgeDays,
                        std::int64_t maxBytes, Moment now) {
    struct Entry {
        std::filesystem::path path;
        double modified = 0;
        std::int64_t size = 0;
    };
    const std::filesystem::path dir = folder ? *folder : defaultCacheDir();
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    if (error) return 0;
    std::vector<Entry> entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || MediaScan::ext(name) != "png") continue;
        Entry entry{it->path(), -std::numeric_limits<double>::infinity(), 0};
        struct stat st {};
        if (::lstat(entry.path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            entry.modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
            entry.size = static_cast<std::int64_t>(st.st_size);
        }
        entries.push_back(std::move(entry));
    }
    std::int64_t removed = 0;
    const double cutoff = epochSeconds(now) - static_cast<double>(maxAgeDays) * 86400.0;
    std::vector<Entry> young;
    for (Entry& entry : entries) {
        if (entry.modified < cutoff) {
            if (::unlink(entry.path.c_str()) == 0) ++removed;
        } else {
            young.push_back(std::move(entry));
        }
    }
    std::ranges::stable_sort(young, {}, &Entry::modified);
    std::int64_t total = 0;
    for (const Entry& entry : young) total += entry.size;
    for (const Entry& entry : young) {
        if (total <= maxBytes) break;
        if (::unlink(entry.path.c_str()) == 0) {
            ++removed;
            total -= entry.size;
        }
    }
    return removed;
}

}  // namespace marlox::Clips
