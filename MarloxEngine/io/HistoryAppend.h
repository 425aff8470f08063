#pragma once
// How a tool's history file (the Card Check and speed test histories) takes one more entry:
// under a lock of this process and an flock on "<file>.lock" beside it, so two appends, from
// here or from another process, take turns; a file that does not read is kept aside, never
// written over; the result is private (file 0600 in a folder 0700) and replaced atomically.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/Clock.h"

namespace marlox::HistoryAppend {

// The sentences a person reads; the names come isolated for display.
struct Texts {
    // The file could not be read nor moved aside: nothing was added.
    std::function<std::string(const std::string& name)> notAdded;
    // The file could not be read: kept under `asideName`, a new one started.
    std::function<std::string(const std::string& name, const std::string& asideName)> keptAside;
};

// Reads the file at `path` whole (at most `maxBytes`) and hands it to `read`, which keeps what it
// decodes and answers whether it could; a file that does not read is moved aside first. Then
// writes what `updated` encodes (nothing when it gives none). The sentence for the person: none,
// `keptAside`, or `notAdded` when the unreadable file could not be moved (nothing written then).
std::optional<std::string> append(const std::filesystem::path& path, std::int64_t maxBytes, Moment now,
                                  const Texts& texts, const std::function<bool(std::string_view text)>& read,
                                  const std::function<std::optional<std::string>()>& updated);

}  // namespace marlox::HistoryAppend
