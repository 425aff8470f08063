#pragma once
// The one operation set the copy engine writes through, whatever the destination is (a local
// or mounted folder, a group of folders fed from one read, a bucket), and the open destination
// file a caller fills itself. Paths are relative to the destination's root: components joined
// by "/", no leading "/", the empty path naming the root itself.
//
// Operations that can fail throw SimpleDestError (refusals worded by the destination),
// CopyCancelled, or the platform's error unchanged (PosixError for system calls).
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/Hashing.h"
#include "io/Fingerprint.h"
#include "model/CopyError.h"
#include "model/CopyMode.h"
#include "model/HashAlgorithm.h"
#include "model/SpacePreflight.h"
#include "text/Clock.h"
#include "text/EngineText.h"

namespace marlox {

struct DestStat {
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;  // milliseconds since 1970-01-01 00:00 UTC
    bool isRegular = false;    // false for a folder, a link or any other kind of entry
    friend bool operator==(const DestStat&, const DestStat&) = default;
};

// The caller's cancel test answered true during a file write. Not a failed file.
class CopyCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "copy cancelled"; }
};

// One open destination file whose bytes the caller supplies. Used by one thread at a time:
// any number of writes, then commit(); abandon() when giving up or after a failed commit (it
// does nothing after a successful one, so a caller may always call it last).
class DestinationWriteSession {
public:
    virtual ~DestinationWriteSession() = default;

    // Appends, in call order.
    virtual void write(std::string_view data) = 0;
    // The same for a raw byte range; by default copies it and calls write(data).
    virtual void write(std::span<const std::byte> bytes);
    // Finishes the file and publishes it under its final name.
    virtual void commit() = 0;
    // Removes the unpublished file; never fails.
    virtual void abandon() noexcept = 0;
};

// syncDirectory's refusal when the device reported a write error for the folder: its entries
// may not be on the medium, and no later flush can show otherwise (a fresh descriptor does not
// report a write-back error that an earlier one did), so every later flush of it is refused too.
class FolderEntriesLost : public SimpleDestError {
public:
    using SimpleDestError::SimpleDestError;
};

// What writeData did: stored the file, or why not (the system's own reason where there is one).
struct DataWrite {
    std::optional<EngineText> failure;

    static DataWrite stored() { return {}; }
    static DataWrite failed(EngineText why) { return {std::move(why)}; }
    bool ok() const { return !failure; }
    explicit operator bool() const { return ok(); }
};

using CancelCheck = std::function<bool()>;
// Whether a cancel check is given and asks to stop now.
inline bool cancelAsked(const CancelCheck& shouldCancel) { return shouldCancel && shouldCancel(); }
// Called after each written chunk with its byte count.
using ByteCallback = std::function<void(std::int64_t)>;

// Implementations guard their own mutable state; operations are called from the copy's worker
// threads and from other subsystems' threads at once.
class DestinationFS {
public:
    virtual ~DestinationFS() = default;

    // The human-readable location of a folder below the root (a path, or a bucket address).
    virtual std::string displayPath(std::string_view dirRel) const = 0;
    // Whether the copy engine may take source digests from a hash list lying on the source.
    virtual bool reusesManifest() const = 0;
    // Whether DestStat::mtimeMs of a written file carries the source file's time.
    virtual bool mtimeReliable() const = 0;
    // Creates the folder and any missing ancestors, stamped with the source time where the
    // destination keeps folder times; an existing folder is fine.
    virtual void mkdir(std::string_view rel, std::optional<std::int64_t> sourceMtimeMs) = 0;
    void mkdir(std::string_view rel) { mkdir(rel, std::nullopt); }
    // Never fails: a lookup that cannot be made answers false / none.
    virtual bool exists(std::string_view rel) = 0;
    virtual std::optional<DestStat> stat(std::string_view rel) = 0;
    // The same questions, but a lookup that itself failed is thrown rather than read as absent.
    virtual std::optional<DestStat> statChecked(std::string_view rel) { return stat(rel); }
    virtual bool existsChecked(std::string_view rel) { return exists(rel); }
    // This destination reading its source files past the page cache; null when it cannot.
    virtual std::shared_ptr<DestinationFS> withUncachedSourceReads() { return nullptr; }
    // Local folders through which files below the root can be read as ordinary files; none
    // when the contents cannot be read that way.
    virtual std::optional<std::vector<std::filesystem::path>> readableSidecarRoots() const { return std::nullopt; }

    // Copies `src` to `rel`, reading the source once, front to back. Every byte written goes to
    // `hasher` (when given) exactly once, in file order. `shouldCancel` is asked before and after
    // each chunk; true ends the write with CopyCancelled. Nothing shows at `rel` until the whole
    // file is written; any failure removes the partial file. `size` is a hint; `mtimeMs` the
    // source time for destinations that record it apart.
    virtual void writeFile(std::string_view rel, const std::filesystem::path& src, std::int64_t size,
                           std::int64_t mtimeMs, const HasherPtr& hasher, const CancelCheck& shouldCancel,
                           const ByteCallback& onBytes) = 0;
    // A file at `rel` whose bytes come from the caller; `src` gives its times and attributes.
    // By default refused.
    virtual std::shared_ptr<DestinationWriteSession> openWrite(std::string_view rel, const std::filesystem::path& src,
                                                               std::int64_t size, std::int64_t mtimeMs);
    // openWrite for a file that commitBatch commits: its write-back may wait for the batch's
    // flush. By default openWrite.
    virtual std::shared_ptr<DestinationWriteSession> openStagedWrite(std::string_view rel,
                                                                     const std::filesystem::path& src,
                                                                     std::int64_t size, std::int64_t mtimeMs) {
        return openWrite(rel, src, size, mtimeMs);
    }
    // The digest of the bytes now stored at `rel`, read from the medium where the destination allows.
    virtual std::string readBackHash(std::string_view rel, HashAlgorithm algo) = 0;
    // By default SpacePreflight::verdict with the same arguments.
    virtual SpacePreflight::Verdict preflightVerdict(std::int64_t neededBytes, std::int64_t alreadyPresentBytes,
                                                     const DestinationCapacity& capacity, std::string_view destination);
    // A small file (hash lists, records): readers see the complete new file or what was there
    // before.
    [[nodiscard]] virtual DataWrite writeData(std::string_view rel, std::string_view bytes) = 0;
    // Makes the folder's entries durable; FolderEntriesLost when the device lost them. By
    // default does nothing.
    virtual void syncDirectory(std::string_view rel);
    // Removes from the folder (dirRel) the working files a crashed write left there, those whose
    // status last changed before the given moment (a write under way is never touched). Never
    // fails. By default does nothing: a destination without working files leaves none.
    virtual void removeWorkingLeftovers(std::string_view /*dirRel*/, Moment /*changedBefore*/) {}
    // Renames the file at `rel`, whose copy could not be proven, to the first free sibling name
    // "<name>.unproven", "<name>.unproven-2", …, so that neither a later run nor a person takes it
    // for a delivered copy; its bytes are kept. The new path, or none where the destination cannot
    // rename (by default) or the rename failed.
    virtual std::optional<std::string> setAsideUnproven(std::string_view /*rel*/) { return std::nullopt; }
    // Stores the file's proven digest with the file. By default not applicable.
    virtual Fingerprint::WriteOutcome writeFingerprint(std::string_view rel, ChecksumKind kind,
                                                       std::string_view digest, CopyMode mode);
    // Whether moveFile may be asked; by default false.
    virtual bool supportsMove() const { return false; }
    // Whether statChecked and readBackHash of one file may run while writeFile runs on another.
    virtual bool supportsConcurrentVerify() const { return false; }
    // Puts the source file in place by a rename only; fails when that is impossible. By default refused.
    virtual void moveFile(std::string_view rel, const std::filesystem::path& src, std::int64_t mtimeMs);
    // Whether writeStaged and commitBatch may be asked; by default false.
    virtual bool supportsBatchedCommits() const { return false; }
    // writeFile up to its commit, for a batch: the session holds every byte of the source, and
    // nothing of it is durable or shows at `rel` yet. On failure or cancel nothing is left
    // behind, as with writeFile. By default refused.
    virtual std::shared_ptr<DestinationWriteSession> writeStaged(std::string_view rel, const std::filesystem::path& src,
                                                                 std::int64_t size, std::int64_t mtimeMs,
                                                                 const HasherPtr& hasher,
                                                                 const CancelCheck& shouldCancel,
                                                                 const ByteCallback& onBytes);
    // Commits sessions writeStaged answered, all at once: every file's bytes are made durable
    // first, and only then is each renamed into place, never over something that turned up
    // meanwhile. Answers one outcome per session, in order: null when the file was put in place,
    // else what a commit would have thrown; such a session is abandoned, nothing of it is left.
    // A failed flush fails every file it covered. By default commits each session in turn.
    // Any thread; never throws.
    virtual std::vector<std::exception_ptr> commitBatch(
        std::span<const std::shared_ptr<DestinationWriteSession>> sessions);
    // writeFile up to its commit, so that the commit (a flush to the medium) can overlap the next
    // writes. Answers the commit, called once on any thread: it publishes the file and throws as
    // writeFile would, leaving nothing behind when it fails; so does a failure or cancel before
    // the answer. By default refused.
    virtual std::function<void()> writeUncommitted(std::string_view rel, const std::filesystem::path& src,
                                                   std::int64_t size, std::int64_t mtimeMs, const HasherPtr& hasher,
                                                   const CancelCheck& shouldCancel, const ByteCallback& onBytes);
    // Preferred chunk size for streaming to this destination, in bytes.
    virtual std::int64_t chunkBytes() const { return defaultChunkBytes; }
    // Notices gathered so far that the transfer shows beside its result (a safeguard the
    // destination had to give up, leftovers it could not remove). None by default.
    virtual std::vector<EngineText> warningLines() const { return {}; }

    static constexpr std::int64_t defaultChunkBytes = 16 << 20;
};

}  // namespace marlox
