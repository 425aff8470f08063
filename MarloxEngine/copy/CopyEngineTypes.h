#pragma once
// Value records a copy run passes between its phases: the scan's listed files and unreadable
// places, a source file's identity, and the record of each delivered file.
#include "io/SourceFile.h"
#include "text/EngineText.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marlox::CopyEngine {

// One listed source file. `rel` is "/"-joined from the source folder down, never empty.
// `size` and `mtimeMs` are 0 when they could not be read (`factsKnown` false); mtimeMs is whole
// milliseconds since 1970 (seconds × 1000, truncated toward zero).
struct ScanFile {
    std::string src;  // absolute path as the listing gave it
    std::string rel;
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;
    bool factsKnown = true;
    bool operator==(const ScanFile&) const = default;
};

// One place the walk could not read; "." stands for the source folder itself.
struct ScanFailure {
    std::string rel;
    EngineText text;
};

// Who a source file is, taken with lstat so a later check can tell the very same file, unchanged,
// from a replacement or a file written to.
using SourceIdentity = marlox::SourceIdentity;

// The run's record of one file it copied or moved, appended in delivery order.
struct Placed {
    std::int64_t order = 0;   // position in the run's sorted scan list
    std::string srcRel;
    std::string destRel;      // relative to the destination root
    std::string manifestRel;  // the path the run's hash lists record
    // Absolute source path; a run that neither reads the source again nor removes originals
    // leaves it empty, so a card of many small files does not hold every long path twice.
    std::string src;
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;
    std::optional<std::string> srcHash;
    std::optional<std::string> legacyHash;
    bool viaMove = false;
    std::optional<SourceIdentity> srcIdentity;
};

}  // namespace marlox::CopyEngine
