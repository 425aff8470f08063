#pragma once
// Removal of the working files a crash left in a folder this system writes. A write that dies
// between making its working file and renaming it leaves the file under its working name (on
// FAT and exFAT, where a file cannot be made without a name, every file of a batch in flight);
// nothing else ever removes it. Only regular files named with the working-name prefix are
// removed, never a link (nor what it points to), a folder or any other name, and the folder is
// reached without following a link below the root. Synchronous; any thread.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "text/Clock.h"

namespace marlox::WorkingLeftovers {

// Removes, from the folder `rel` ("/"-joined, empty for the root itself) below `root`, every
// working file whose status last changed before `changedBefore`: a write still under way
// (another run's, into the same folder) changes its file as it goes, so it is left alone.
// Answers how many were removed; a folder that cannot be reached removes nothing.
std::size_t remove(const std::filesystem::path& root, std::string_view rel, Moment changedBefore);

}  // namespace marlox::WorkingLeftovers
