#pragma once
// The per-file half of where a copy run puts a file: mirror mode, recorded names, image-sequence
// frames, the rename pattern, per-file folders and flattening turn one listed file into its
// planned destination path. Pure string work that never touches a file system, so the planning
// pass, the free-space check and the per-file loop of a run always agree; any thread.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "copy/SourceScan.h"
#include "copy/TransferLayout.h"
#include "naming/BundleRules.h"
#include "naming/Organize.h"
#include "naming/Tokens.h"
#include "text/Clock.h"

namespace marlox::CopyEngine {

// The non-empty pieces joined with single slashes, none added at either end; a piece holding
// slashes keeps them.
std::string joinPath(const std::vector<std::string_view>& pieces);
std::string joinPath(std::initializer_list<std::string_view> pieces);

// The layout's token values with the file's own: its 1-based counter, name, extension and time.
TokenContext fileContext(std::size_t index, const ScanFile& file, const Layout& layout);

// The planned path of the file at 0-based `index` of the run's sorted list, relative to the
// destination root.
std::string destinationRel(std::size_t index, const ScanFile& file, const Layout& layout,
                           const std::optional<OrganizeSpec>& organize, std::string_view folderName);

// Moves planned paths out of the folder the run keeps its own ASC MHL chain in; given the whole
// list and the layout's base, returns the placed paths in the same order.
using PlacePlanned = std::function<std::vector<std::string>(const std::vector<std::string>& plannedRels,
                                                            const std::string& base)>;

// The placed path of every file a run of this source would copy, in the order of its sorted
// list, without copying: none when the walk reports any failure. Nothing is claimed and no
// destination is asked; taken names and numbered names are the caller's business.
std::optional<std::vector<std::string>> planLayout(const std::string& source, std::string_view folderName,
                                                   const std::optional<OrganizeSpec>& organize,
                                                   const std::vector<BundleRule>& bundleRules,
                                                   const PlacePlanned& place,
                                                   const ScanFileManager& fileManager = ScanFileManager::shared());

}  // namespace marlox::CopyEngine
