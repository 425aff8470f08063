#pragma once
// The run-wide half of where a copy run puts its files: per-file folders or one base folder,
// flattening, the token values every file shares and which files are image-sequence frames;
// plus the run's image-sequence warning and the re-creation of the source's folders. Everything
// runs on the copy run's thread; a Layout is an immutable value once made.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "copy/SourceScan.h"
#include "destinations/DestinationFS.h"
#include "naming/Organize.h"
#include "naming/Tokens.h"
#include "text/Clock.h"
#include "text/EngineText.h"

namespace marlox::CopyEngine {

struct Layout {
    bool perFile = false;  // the folder format names file values: every file gets its own folder path
    bool flatten = false;  // the source's sub-folders are dropped
    std::string base;      // below the destination root; "" when perFile, else the transfer folder name as given
    TokenContext context;  // shared by every file of the run
    std::set<std::string> sequenceRels;  // rel of every image-sequence frame

    friend bool operator==(const Layout&, const Layout&) = default;
};

// `files` are the run's selected files, sorted; `sourceName` is the source folder's last
// component. The content date becomes the earliest file time of the run.
Layout makeLayout(const std::vector<ScanFile>& files, std::string_view folderName,
                  const std::optional<OrganizeSpec>& organize, std::string_view sourceName, Moment runStart);

// The rels of the files that belong to an image sequence; none without organize settings.
std::set<std::string> sequenceRels(const std::optional<OrganizeSpec>& organize, const std::vector<ScanFile>& files);

// The one warning a run gives when a rename pattern or per-file folders pass over its frames.
std::optional<EngineText> imageSequenceWarning(const Layout& layout, const std::optional<OrganizeSpec>& organize,
                                               const std::vector<ScanFile>& files);

// Whether the source's folders, empty ones included, are made ahead of the files.
bool recreatesSourceFolders(const Layout& layout, const std::optional<OrganizeSpec>& organize);

// One source folder to make at the destination.
struct FolderToCreate {
    std::string rel;                      // relative to the destination root, base included
    std::optional<std::int64_t> mtimeMs;  // the source folder's, when it could be read

    friend bool operator==(const FolderToCreate&, const FolderToCreate&) = default;
};

// The walk's (already selected) directories below `sourceFolder`, in walk order; empty when the
// layout does not re-create folders.
std::vector<FolderToCreate> sourceFoldersToCreate(const Layout& layout, const std::optional<OrganizeSpec>& organize,
                                                  const std::vector<std::string>& directories,
                                                  std::string_view sourceFolder,
                                                  const ScanFileManager& fileManager = ScanFileManager::shared());

// Makes the base folder and then the source's folders; a folder that cannot be made is passed
// over silently (files written into it later make it or fail on their own). Returns the folders
// the run flushes after copying: the base and every re-created folder.
std::set<std::string> prepareFolders(DestinationFS& destination, const Layout& layout,
                                     const std::optional<OrganizeSpec>& organize,
                                     const std::vector<std::string>& directories, std::string_view sourceFolder,
                                     const ScanFileManager& fileManager = ScanFileManager::shared());

}  // namespace marlox::CopyEngine
