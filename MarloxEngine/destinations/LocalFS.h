#pragma once
// The destination of a folder on a local or mounted volume (an internal or external drive, a
// card, a network share). Every file is written to an in-flight file beside its target, forced
// to the medium and only then renamed into place; a folder or other non-file in the way is never
// removed, and a file that turns up at the target during a write is left alone. Read-back and,
// on request, source reads come from the medium rather than the page cache.
//
// A value without mutable state of its own: copy it freely and use it from several threads at
// once. Its shared collectors lock themselves.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "destinations/DestinationFS.h"
#include "io/CopyPipeline.h"
#include "io/LocalSystemCalls.h"
#include "io/Xattr.h"

namespace marlox {

class LocalWriteSession;
class LostFolders;

// Makes the function that reads an open source file (descriptor, path).
using SourceReader = std::function<CopyPipeline::Reader(int fd, const std::string& path)>;

// How a LocalFS writes and reads. The defaults are how the copy engine and the queue build one.
struct LocalFSOptions {
    // Carry the source's tags, comment and where-from list to each copy.
    bool preserveExtendedAttributes = true;
    std::shared_ptr<XattrWarnings> xattrWarnings = nullptr;
    std::shared_ptr<SourceReadCounter> sourceReads = nullptr;
    // In-flight files are written behind (write-back started with each write, pages dropped as
    // soon as they are on the medium), so a copy never fills the page cache.
    bool uncachedWrites = true;
    bool uncachedSourceReads = false;
    // Bytes per file write chunk; by default from the root's volume.
    std::optional<std::int64_t> chunkBytes = std::nullopt;
    // Bytes per read-back chunk; by default from the root's volume (larger on network volumes).
    std::optional<std::int64_t> readChunkBytes = std::nullopt;
    SourceReader sourceReader = [](int fd, const std::string& path) { return CopyPipeline::standardReader(fd, path); };
    std::shared_ptr<const LocalSystemCalls> calls = LocalSystemCalls::real();
};

class LocalFS final : public DestinationFS {
public:
    explicit LocalFS(std::filesystem::path root, LocalFSOptions options = {});
    // For small files only (hash lists, records): nothing about the volume is looked up.
    static LocalFS forSmallFiles(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    bool preserveExtendedAttributes() const { return options_.preserveExtendedAttributes; }
    const std::shared_ptr<XattrWarnings>& xattrWarnings() const { return options_.xattrWarnings; }
    const std::shared_ptr<SourceReadCounter>& sourceReads() const { return options_.sourceReads; }
    bool uncachedWrites() const { return options_.uncachedWrites; }
    bool uncachedSourceReads() const { return options_.uncachedSourceReads; }
    std::int64_t readChunkBytes() const { return readChunkBytes_; }
    const std::shared_ptr<const LocalSystemCalls>& calls() const { return options_.calls; }

    // Root + rel; the empty path is the root. A rel is appended as it stands, never replacing
    // the root even when it starts with "/".
    std::filesystem::path resolve(std::string_view rel) const;

    using DestinationFS::mkdir;
    std::string displayPath(std::string_view dirRel) const override;
    bool reusesManifest() const override { return true; }
    bool mtimeReliable() const override { return true; }
    void mkdir(std::string_view rel, std::optional<std::int64_t> sourceMtimeMs) override;
    bool exists(std::string_view rel) override;
    // Describes a link itself, never its target.
    std::optional<DestStat> stat(std::string_view rel) override;
    std::shared_ptr<DestinationFS> withUncachedSourceReads() override;
    std::optional<std::vector<std::filesystem::path>> readableSidecarRoots() const override;
    void writeFile(std::string_view rel, const std::filesystem::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) override;
    // writeFile up to its commit: the in-flight file holds every byte of the source, and the
    // caller commits the session (or abandons it, also when the commit throws). On failure or
    // cancel nothing is left behind, as with writeFile.
    std::shared_ptr<LocalWriteSession> writeSession(std::string_view rel, const std::filesystem::path& src,
                                                    std::int64_t size, const HasherPtr& hasher,
                                                    const CancelCheck& shouldCancel, const ByteCallback& onBytes);
    bool supportsBatchedCommits() const override { return true; }
    // writeSession.
    std::shared_ptr<DestinationWriteSession> writeStaged(std::string_view rel, const std::filesystem::path& src,
                                                         std::int64_t size, std::int64_t mtimeMs,
                                                         const HasherPtr& hasher, const CancelCheck& shouldCancel,
                                                         const ByteCallback& onBytes) override;
    // On ext4, XFS, Btrfs and F2FS one flush of the whole file system (syncfs) makes the batch
    // durable, and a write-back error anywhere on it fails the whole batch; elsewhere the files
    // are flushed one by one, several at once, and each fails alone.
    std::vector<std::exception_ptr> commitBatch(
        std::span<const std::shared_ptr<DestinationWriteSession>> sessions) override;
    // writeSession, whose commit abandons the in-flight file when it fails.
    std::function<void()> writeUncommitted(std::string_view rel, const std::filesystem::path& src, std::int64_t size,
                                           std::int64_t mtimeMs, const HasherPtr& hasher,
                                           const CancelCheck& shouldCancel, const ByteCallback& onBytes) override;
    // A LocalWriteSession. `size` and `mtimeMs` are not used: the commit takes the source's own time.
    std::shared_ptr<DestinationWriteSession> openWrite(std::string_view rel, const std::filesystem::path& src,
                                                       std::int64_t size, std::int64_t mtimeMs) override;
    // openWrite without the write-behind: the batch's flush writes the file back with the others.
    std::shared_ptr<DestinationWriteSession> openStagedWrite(std::string_view rel, const std::filesystem::path& src,
                                                             std::int64_t size, std::int64_t mtimeMs) override;
    // Throws PosixError when the file cannot be read. Reads past the page cache from the open
    // on, so the read meets the medium without a flush of the file first (the system writes
    // back what is dirty before it reads), and drops the file's pages after; where the volume
    // cannot, through Hashing::hashFile's uncached read.
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override;
    DataWrite writeData(std::string_view rel, std::string_view bytes) override;
    void syncDirectory(std::string_view rel) override;
    void removeWorkingLeftovers(std::string_view dirRel, Moment changedBefore) override;
    Fingerprint::WriteOutcome writeFingerprint(std::string_view rel, ChecksumKind kind, std::string_view digest,
                                               CopyMode mode) override;
    std::optional<std::string> setAsideUnproven(std::string_view rel) override;
    bool supportsMove() const override { return true; }
    bool supportsConcurrentVerify() const override { return true; }
    // Renames only; the source keeps its times. `mtimeMs` is not used.
    void moveFile(std::string_view rel, const std::filesystem::path& src, std::int64_t mtimeMs) override;
    std::int64_t chunkBytes() const override { return chunkBytes_; }

    // writeData with the errno of a failure: empty on success. Through DurableFile::writeBelow.
    std::error_code storeSmallFile(std::string_view rel, std::string_view bytes);
    // The chunk readBackHash reads `rel` with.
    std::int64_t readBackChunkBytes(std::string_view rel);

    // Forces an open file to the medium; throws SimpleDestError naming `label`.
    static void fileFlush(int fd, std::string_view label, const LocalSystemCalls& calls);
    // Forces a folder's entries to the medium; `label` is its relative path, "." for the root.
    // Throws FolderEntriesLost when the device reported a write error, else SimpleDestError.
    static void folderFlush(const std::filesystem::path& folder, std::string_view label, const LocalSystemCalls& calls);

private:
    // The flush step of commitBatch over the files whose outcome is still empty; a failed file
    // gets its outcome and is abandoned.
    // The read-back chunk for a file of `size` bytes (unknown: none).
    std::int64_t readBackChunkFor(std::optional<std::int64_t> size) const;
    // readBackHash past the cache; none when the volume refuses reads past the cache.
    std::optional<std::string> readBackDirect(const std::filesystem::path& file, HashAlgorithm algo);
    void flushBatch(const std::vector<LocalWriteSession*>& files, std::vector<std::exception_ptr>& outcomes) const;
    // `staged`: committed with a batch, so not written behind.
    std::shared_ptr<LocalWriteSession> openSession(std::string_view rel, const std::filesystem::path& src,
                                                   bool staged);
    std::shared_ptr<LocalWriteSession> writeSession(std::string_view rel, const std::filesystem::path& src,
                                                    std::int64_t size, const HasherPtr& hasher,
                                                    const CancelCheck& shouldCancel, const ByteCallback& onBytes,
                                                    bool staged);

    std::filesystem::path root_;
    LocalFSOptions options_;
    std::int64_t chunkBytes_;
    std::int64_t readChunkBytes_;
    // Folders whose flush reported a write error, shared by the copies of this destination.
    std::shared_ptr<LostFolders> lostFolders_;
    // Whether files of a batch may still be made without a name; shared by the copies.
    std::shared_ptr<std::atomic<bool>> namelessFiles_;
};

}  // namespace marlox
