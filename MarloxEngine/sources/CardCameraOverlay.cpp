#include "sources/CardCameraOverlay.h"

#include <algorithm>

#include "base/AsciiText.h"
#include "base/PathText.h"
#include "sources/Continuation.h"
#include "text/UnicodeText.h"

namespace marlox::MediaScan {
namespace {

namespace fs = std::filesystem;

// The path with links resolved and "." / ".." removed, ending in "/".
std::string resolvedPrefix(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) resolved = path.lexically_normal();
    std::string text = resolved.string();
    if (!text.ends_with('/')) text += '/';
    return text;
}

std::optional<CardCameraOverlay::Record> recordOf(const fs::path& folder) {
    const auto record = Continuation::DestinationRecord::read(folder);
    if (!record) return std::nullopt;
    CardCameraOverlay::Record result;
    if (record->camera_brand) result.brand = std::string(AsciiText::trimmingSpacesAndTabs(*record->camera_brand));
    if (record->camera_model) {
        const std::string model(AsciiText::trimmingSpacesAndTabs(*record->camera_model));
        // "SONY" under the brand "Sony" says nothing new.
        if (!model.empty() &&
            UnicodeText::lowercased(model) != UnicodeText::lowercased(result.brand.value_or("")))
            result.model = model;
    }
    if (!result.brand && !result.model) return std::nullopt;
    result.dirPrefix = resolvedPrefix(folder);
    return result;
}

}  // namespace

std::optional<CardCameraOverlay::Record> CardCameraOverlay::camera(std::string_view clipPath) const {
    const std::string path = resolvedPrefix(fs::path(clipPath));
    const Record* best = nullptr;
    // Every match is a prefix of the same text, so the longer in bytes is the longer in characters.
    for (const auto& record : records)
        if (path.starts_with(record.dirPrefix) && (!best || record.dirPrefix.size() > best->dirPrefix.size()))
            best = &record;
    return best ? std::optional<Record>(*best) : std::nullopt;
}

CameraReportModel CardCameraOverlay::apply(CameraReportModel model) const {
    if (records.empty()) return model;
    for (auto& day : model.days)
        for (auto& reel : day.reels)
            for (auto& clip : reel.clips) {
                const auto record = camera(clip.absPath);
                if (!record) continue;
                if (!clip.meta.cameraMake) clip.meta.cameraMake = record->brand;
                if (!clip.meta.cameraModel) clip.meta.cameraModel = record->model;
            }
    return model;
}

CardCameraOverlay cardCameraOverlay(const std::vector<std::filesystem::path>& roots, int dirLimit,
                                    const ScanFileSystem& fileSystem) {
    CardCameraOverlay overlay;
    int examined = 0;
    const auto collect = [&](const fs::path& folder) {
        if (auto record = recordOf(folder)) overlay.records.push_back(std::move(*record));
    };
    for (const auto& root : roots) {
        collect(root);
        struct Frame {
            std::string path;
            std::vector<FolderItem> items;
            std::size_t next = 0;
        };
        std::vector<Frame> frames;
        // Folders that cannot be listed are passed over in silence.
        const auto open = [&](std::string path) {
            auto listing = fileSystem.list(path);
            if (auto* items = std::get_if<std::vector<FolderItem>>(&listing)) {
                std::sort(items->begin(), items->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
                frames.push_back({std::move(path), std::move(*items), 0});
            }
        };
        open(PathText::standardized(root.native()));
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next == frame.items.size()) {
                frames.pop_back();
                continue;
            }
            if (examined >= dirLimit) break;
            const FolderItem item = frame.items[frame.next++];
            if (!item.isDirectory || isSystemName(item.name)) continue;
            const std::string path = (frame.path == "/" ? frame.path : frame.path + "/") + item.name;
            ++examined;
            collect(path);
            open(path);  // may invalidate `frame`
        }
    }
    return overlay;
}

}  // namespace marlox::MediaScan
