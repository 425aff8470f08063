#include "copy/TransferLayout.h"

#include <algorithm>

#include "base/AsciiText.h"
#include "copy/FileNaming.h"
#include "media/Sequences.h"

namespace marlox::CopyEngine {

Layout makeLayout(const std::vector<ScanFile>& files, std::string_view folderName,
                  const std::optional<OrganizeSpec>& organize, std::string_view sourceName, Moment runStart) {
    Layout layout;
    layout.perFile = organize && Tokens::folderIsPerFile(organize->folderFormat);
    layout.flatten = organize ? organize->ignore.flatten : IgnoreRules::none.flatten;
    layout.base = layout.perFile ? std::string() : std::string(folderName);
    if (organize) {
        layout.context = organize->context;
    } else {
        // Nothing is named by tokens without organize settings; kept only so the value is whole.
        layout.context.sourceName = std::string(sourceName);
        layout.context.counter = 1;
        layout.context.fileCounter = 1;
        layout.context.effectiveDate = runStart;
    }
    if (!files.empty()) {
        const auto earliest = std::min_element(files.begin(), files.end(),
                                               [](const ScanFile& a, const ScanFile& b) { return a.mtimeMs < b.mtimeMs; });
        layout.context.contentDate = momentFromEpoch(static_cast<double>(earliest->mtimeMs) / 1000.0);
    }
    layout.sequenceRels = sequenceRels(organize, files);
    return layout;
}

std::set<std::string> sequenceRels(const std::optional<OrganizeSpec>& organize, const std::vector<ScanFile>& files) {
    if (!organize) return {};
    std::vector<Sequences::File> offered;
    offered.reserve(files.size());
    for (const ScanFile& file : files) offered.push_back({file.rel, file.size});
    const Sequences::Grouping grouping = Sequences::group(offered);
    if (grouping.sequences.empty()) return {};
    std::set<std::string> frames;
    for (const ScanFile& file : files) frames.insert(file.rel);
    for (const std::string& rel : grouping.loose) frames.erase(rel);
    return frames;
}

std::optional<EngineText> imageSequenceWarning(const Layout& layout, const std::optional<OrganizeSpec>& organize,
                                               const std::vector<ScanFile>& files) {
    if (!organize || organize->mirror) return std::nullopt;
    const bool renaming = !AsciiText::trimmingSpacesAndTabs(organize->renameFormat).empty();
    if (!renaming && !layout.perFile) return std::nullopt;
    const auto frames = std::count_if(files.begin(), files.end(),
                                      [&](const ScanFile& file) { return layout.sequenceRels.contains(file.rel); });
    if (frames < 1) return std::nullopt;
    if (renaming)
        return EngineText("%lld image-sequence frames kept their original names: rename patterns do not apply to "
                          "frame sequences",
                          {static_cast<std::int64_t>(frames)});
    return EngineText("%lld image-sequence frames stayed together in the transfer folder, in the source's own folder "
                      "shape: per-file folder patterns do not apply to frame sequences",
                      {static_cast<std::int64_t>(frames)});
}

bool recreatesSourceFolders(const Layout& layout, const std::optional<OrganizeSpec>& organize) {
    const IgnoreRules& ignore = organize ? organize->ignore : IgnoreRules::none;
    return !layout.perFile && !layout.flatten && !ignore.skipEmptyFolders;
}

std::vector<FolderToCreate> sourceFoldersToCreate(const Layout& layout, const std::optional<OrganizeSpec>& organize,
                                                  const std::vector<std::string>& directories,
                                                  std::string_view sourceFolder, const ScanFileManager& fileManager) {
    std::vector<FolderToCreate> folders;
    if (!recreatesSourceFolders(layout, organize)) return folders;
    std::string root(sourceFolder);
    while (root.size() > 1 && root.ends_with('/')) root.pop_back();
    root += '/';
    for (const std::string& dir : directories) {
        if (!dir.starts_with(root)) continue;
        std::string_view rel = std::string_view(dir).substr(root.size());
        while (rel.ends_with('/')) rel.remove_suffix(1);
        if (rel.empty()) continue;
        const auto facts = fileManager.attributes(dir);
        folders.push_back({joinPath({layout.base, rel}), facts ? facts->mtimeMs : std::nullopt});
    }
    return folders;
}

std::set<std::string> prepareFolders(DestinationFS& destination, const Layout& layout,
                                     const std::optional<OrganizeSpec>& organize,
                                     const std::vector<std::string>& directories, std::string_view sourceFolder,
                                     const ScanFileManager& fileManager) {
    std::set<std::string> created{layout.base};
    try {
        destination.mkdir(layout.base);
    } catch (...) {
    }
    for (const FolderToCreate& folder : sourceFoldersToCreate(layout, organize, directories, sourceFolder, fileManager)) {
        try {
            destination.mkdir(folder.rel, folder.mtimeMs);
        } catch (...) {
        }
        created.insert(folder.rel);
    }
    return created;
}

}  // namespace marlox::CopyEngine
