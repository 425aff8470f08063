#pragma once
// The catalog rebuilt from the transfer records alone: one entry per file a record lists as
// delivered, plus the files a transfer found already at its destination and proven identical,
// with counts of what could not be read or placed. Reads only the records, never a drive or a
// media file, and writes nothing. Runs on its caller's thread; two builds may run at once.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/CatalogRecords.h"

namespace marlox::Catalog {

// Never fails: every problem is a count in the index. `shouldCancel` is asked before each day
// folder and `onProgress(done, total)` told after each, both on the calling thread; either may
// be empty.
CatalogIndex build(const std::filesystem::path& logsRoot, const std::function<bool()>& shouldCancel = {},
                   const std::function<void(int, int)>& onProgress = {});

// The transfer's folder below its destination root with a trailing "/" ("Day 03/A001/"); empty
// when the path is the root; `fallback` and "/" when the path does not lie under the root.
std::string folderPrefix(std::string_view root, std::string_view path, std::string_view fallback);

}  // namespace marlox::Catalog
