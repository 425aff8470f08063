#pragma once
// Small whole-file operations of the lowest layers: the working-name prefix, atomic replacement
// of settings, folder making and capped reading.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/types.h>

namespace marlox::FileIO {

// The name prefix of every working file this system makes beside a file it writes (a copy in
// flight, a record, receipt, list, MHL or ASC MHL file before its rename). A crash can leave one
// behind; every walk over a card or a delivered folder passes over names with this prefix, so
// such a leftover is never taken for footage.
inline constexpr std::string_view workingNamePrefix = ".marlox-zidodev_writing_";

// Writes `bytes` to a working file beside `path`, forces it to the medium, renames it over
// `path` and syncs the folder: afterwards `path` holds either the whole new text or what it
// held before. The working file never survives a failure. For the settings of the layers below
// io/; records, lists and everything kept on a destination go through io/DurableFile, whose
// failed folder flush is a failure.
std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Creates every missing folder of `folder` with `mode`.
std::error_code makeFolders(const std::filesystem::path& folder, mode_t mode = 0755);

// The whole file, or none when it cannot be read or is larger than `maxBytes`.
std::optional<std::string> readWhole(const std::filesystem::path& path, std::uintmax_t maxBytes);

// Whether anything is at the path, a dangling link included.
bool somethingAt(const std::filesystem::path& path);

// Writes all of `bytes` to an open descriptor, retrying short writes and EINTR.
std::error_code writeAll(int fd, std::string_view bytes);

}  // namespace marlox::FileIO
