#pragma once
// The name under which one of our own JSON files that can no longer be read is kept aside, so
// a fresh file can start beside it and the old bytes are never written over. Only chooses the
// name: moving, reading and writing are the owner's, under its own lock. Any thread.
#include <filesystem>
#include <string>

#include "text/Clock.h"

namespace marlox {

// "20260314T091502Z": the moment's UTC date and 24-hour time, whatever the locale or zone.
std::string unreadableAsideStamp(Moment date);

// "<name>.unreadable-<stamp>" in the folder of `url`, then "-2", "-3", … while a candidate
// exists. The result lies in the same folder, so the owner's move is a rename.
std::filesystem::path unreadableAsideURL(const std::filesystem::path& url, Moment date);

}  // namespace marlox
