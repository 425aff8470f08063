#pragma once
// Sealing a verification into a folder's ASC MHL history: a new "in-place" generation whose
// every record says "verified", listed in the chain under the C4 ID of its bytes. It only adds:
// nothing already in the history folder is replaced, and a write that does not read back as
// written is undone. Appends to one history are serialised across threads and processes by an
// advisory lock held while the chain is read, extended and checked.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"
#include "text/Clock.h"

namespace marlox::ASCMHL {

class AppendFailure : public std::exception {
public:
    // The folder has no history folder, no chain file, or a chain that lists no generation.
    struct NoChain {
        std::string folder;
        friend bool operator==(const NoChain&, const NoChain&) = default;
    };
    // The chain file could not be read or parsed (reason in the application language).
    struct ChainUnreadable {
        std::string path, reason;
        friend bool operator==(const ChainUnreadable&, const ChainUnreadable&) = default;
    };
    // The volume is read-only, or the history folder or chain file cannot be written.
    struct NotWritable {
        std::string path, reason;
        friend bool operator==(const NotWritable&, const NotWritable&) = default;
    };
    // A generation the chain lists is missing or no longer has the C4 ID the chain records for
    // it (path: that generation); a history that fails its own check is not extended.
    struct DamagedHistory {
        std::string path;
        friend bool operator==(const DamagedHistory&, const DamagedHistory&) = default;
    };
    // A file of the new generation's name already exists (and is left alone).
    struct NameTaken {
        std::string path;
        friend bool operator==(const NameTaken&, const NameTaken&) = default;
    };
    // An entry's digest is not a digest of the algorithm.
    struct MalformedDigest {
        std::string rel;
        friend bool operator==(const MalformedDigest&, const MalformedDigest&) = default;
    };
    // Writing the new generation (path: the generation) or the chain (path: the chain) failed.
    struct CouldNotWrite {
        std::string path;
        friend bool operator==(const CouldNotWrite&, const CouldNotWrite&) = default;
    };
    // The written files did not read back as written; the chain was restored and the
    // generation removed.
    struct DidNotValidate {
        std::string path, reason;
        friend bool operator==(const DidNotValidate&, const DidNotValidate&) = default;
    };
    struct NothingToRecord {
        friend bool operator==(const NothingToRecord&, const NothingToRecord&) = default;
    };
    // The files did not validate and putting the chain back failed as well. The generation is
    // kept, so the chain never names a missing file; `chainPath` may list it.
    struct RestoreFailed {
        std::string path, reason;             // the generation kept, and why it did not validate
        std::string chainPath, restoreError;  // the chain left as written, and the system's message
        friend bool operator==(const RestoreFailed&, const RestoreFailed&) = default;
    };

    using Case = std::variant<NoChain, ChainUnreadable, NotWritable, NameTaken, MalformedDigest, CouldNotWrite,
                              DidNotValidate, NothingToRecord, RestoreFailed, DamagedHistory>;

    explicit AppendFailure(Case failure);
    const Case& failure() const { return failure_; }
    // An English summary for logs; callers word each case themselves.
    const char* what() const noexcept override { return summary_.c_str(); }
    friend bool operator==(const AppendFailure& a, const AppendFailure& b) { return a.failure_ == b.failure_; }

private:
    Case failure_;
    std::string summary_;
};

struct AppendedGeneration {
    std::int64_t sequence = 0;
    std::string fileName;  // inside the history folder
    std::string path;
    std::string c4;  // of the generation's bytes, as listed in the chain
    std::int64_t entries = 0;
    friend bool operator==(const AppendedGeneration&, const AppendedGeneration&) = default;
};

// Writes one small file of the history, complete or not at all, at `rel` below `folder`.
using HistoryWriter =
    std::function<std::error_code(const std::filesystem::path& folder, std::string_view rel, std::string_view bytes)>;

// The writer appends use: the small-file write of a local destination at `folder`.
std::error_code writeHistoryFile(const std::filesystem::path& folder, std::string_view rel, std::string_view bytes);

// Appends a verified generation for `entries` (digests of `algo`, any case) to the history of
// `folder`, named with `name` and dated `hashDate`. Throws AppendFailure; runs on the caller's
// thread and blocks while another append to the same history holds its lock.
AppendedGeneration appendVerifiedGeneration(const std::filesystem::path& folder, HashAlgorithm algo,
                                            const std::vector<ChecksumEntry>& entries, std::string_view name,
                                            Moment hashDate);
// The same through another writer (tests make writes fail through it).
AppendedGeneration appendVerifiedGeneration(const std::filesystem::path& folder, HashAlgorithm algo,
                                            const std::vector<ChecksumEntry>& entries, std::string_view name,
                                            Moment hashDate, const HistoryWriter& write);

// Name of the transient lock file inside the history folder; it exists only during an append.
inline constexpr std::string_view appendLockName = ".marlox-zidodev_append.lock";

}  // namespace marlox::ASCMHL
