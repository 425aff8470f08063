#pragma once
// The content date of a source: the oldest modification time among the files of a card or
// folder, for the "{Content …}" date tokens. Reads the file system only and keeps no state
// between calls, so the queue may run it on a worker thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "naming/IgnoreRules.h"
#include "text/Clock.h"

namespace marlox::Tokens {

struct OldestMTime {
    std::optional<Moment> date;  // none when no file counted
    bool unreadable = false;     // part of the source could not be read, so the date may be too late
    friend bool operator==(const OldestMTime&, const OldestMTime&) = default;
};

// Walks the whole source, hidden entries included. Passes over the names of PassedOverNames
// (and never enters folders so named), and the files the ignore rules leave behind. Symbolic
// links are neither followed nor dated, and no folder is entered twice, so a link or mount loop
// cannot trap the walk. A source that cannot be
// opened gives no date and `unreadable`. Never throws.
OldestMTime oldestMTimeChecked(const std::filesystem::path& source, const IgnoreRules& ignore);
// How the walk opens a folder to list it: a descriptor, or -1 with errno set, as open(2). Tests
// pass one that refuses chosen folders, since root may list any folder.
using FolderOpener = std::function<int(const std::string& path, int flags)>;
OldestMTime oldestMTimeChecked(const std::filesystem::path& source, const IgnoreRules& ignore,
                               const FolderOpener& openFolder);
// The same walk without ignore rules; the date alone.
std::optional<Moment> oldestMTime(const std::filesystem::path& source);

}  // namespace marlox::Tokens
