#pragma once
// Value records a copy run passes between its phases: the scan's listed files and unreadable
// places, a source file's identity, and the record of each delivered file.
#include "io/SourceFile.h"
#include "text/EngineText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace marlox::CopyEngine {

// The folder a listing started from, shared by every file listed below it.
using SourceRoot = std::shared_ptr<const std::string>;
inline SourceRoot sourceRoot(std::string folder) { return std::make_shared<const std::string>(std::move(folder)); }

// One listed source file. `rel` is "/"-joined from the source folder down, never empty.
// `size` and `mtimeMs` are 0 when they could not be read (`factsKnown` false); mtimeMs is whole
// milliseconds since 1970 (seconds × 1000, truncated toward zero).
struct ScanFile {
    SourceRoot root;
    std::string rel;
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;
    bool factsKnown = true;

    // The absolute path, as the listing reached it: the root and `rel` joined by one "/". Made
    // on demand, so a card of many small files does not hold every long path.
    std::string src() const {
        std::string path = root ? *root : std::string();
        if (!path.ends_with('/')) path += '/';
        path += rel;
        return path;
    }
    friend bool operator==(const ScanFile& a, const ScanFile& b) {
        return a.src() == b.src() && a.rel == b.rel && a.size == b.size && a.mtimeMs == b.mtimeMs &&
               a.factsKnown == b.factsKnown;
    }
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
    std::string destRel;  // relative to the destination root
    // The path the run's hash lists record is destRel from here on (destRel without its base
    // folder, or all of it): a card of many small files need not hold both.
    std::uint32_t manifestFrom = 0;
    // Absolute source path; a run that neither reads the source again nor removes originals
    // leaves it empty, so a card of many small files does not hold every long path twice.
    std::string src;
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;
    std::optional<std::string> srcHash;
    std::optional<std::string> legacyHash;
    bool viaMove = false;
    std::optional<SourceIdentity> srcIdentity;

    std::string_view manifestRel() const { return std::string_view(destRel).substr(manifestFrom); }
    // `manifestRel` is destRel or a tail of it that starts a path component; destRel is set first.
    void setManifestRel(std::string_view manifestRel) {
        const bool tail = destRel.ends_with(manifestRel) &&
                          (manifestRel.size() == destRel.size() || destRel[destRel.size() - manifestRel.size() - 1] == '/');
        if (!tail) throw std::logic_error("a delivered file's hash-list path must be its destination path or a tail of it");
        manifestFrom = static_cast<std::uint32_t>(destRel.size() - manifestRel.size());
    }
};

}  // namespace marlox::CopyEngine
