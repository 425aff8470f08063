#pragma once
// One destination standing for several member destinations fed from one read of the source.
// The copy engine runs an ordinary copy against it; every operation is carried out on each
// member still taking part. A member that fails is dropped: it leaves the pass with its reason,
// and the others go on. After the copy, split() turns the group's one result into one result
// per member, telling what each destination really holds.
//
// One shared object per copy (own it through a std::shared_ptr: withUncachedSourceReads answers
// the object itself). Any thread may call it, several at once; its lock guards only its own
// bookkeeping and is never held while a member, a cancel check or a progress function is called.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/PathTable.h"
#include "destinations/DestinationFS.h"
#include "destinations/LocalFS.h"
#include "io/Xattr.h"
#include "model/CopyError.h"
#include "model/CopyProgress.h"
#include "model/CopyResult.h"
#include "model/HashAlgorithm.h"
#include "model/SpacePreflight.h"
#include "text/EngineText.h"

namespace marlox {

class SourceStreamHasher;

// One destination of a fan-out copy, as a caller names it; the builders make a local member of it.
struct FanOutDestination {
    std::filesystem::path destRoot;
    DestinationCapacity capacity;
    // Both callable from any thread.
    std::function<bool()> shouldCancel;
    std::function<void(const CopyProgress&)> onProgress;
};

class FanOutFS final : public DestinationFS, public std::enable_shared_from_this<FanOutFS> {
public:
    struct Member {
        std::shared_ptr<DestinationFS> fs;
        std::filesystem::path destRoot;
        DestinationCapacity capacity;  // probed before the copy
        // True once this member's own transfer was cancelled; callable from any thread.
        std::function<bool()> shouldCancel;
    };

    // Why a member left the pass.
    struct Drop {
        bool canceled = false;
        std::vector<CopyError> errors;        // the one failure; empty for a cancellation
        std::vector<std::string> failedRels;  // its source-relative path; empty for a cancellation
        std::vector<EngineText> warnings;     // the one sentence explaining the drop
    };

    // Everything the pass has recorded so far, per member in member order, as plain lists, sets
    // and maps (the pass itself keeps the per-path part more compactly).
    struct Tally {
        std::map<std::size_t, Drop> drops;
        std::vector<EngineText> groupNotes;
        std::vector<std::int64_t> copiedFilesPer;
        std::vector<std::int64_t> copiedBytesPer;
        std::vector<std::vector<std::string>> transferredPer;
        std::vector<std::set<std::string>> sizeProvenPer;
        std::vector<std::set<std::string>> contentProvenPer;
        std::set<std::string> contentChecked;
        std::vector<std::set<std::string>> unsyncedFoldersPer;
        // Received paths by folder (the path without its last component), until the folder is flushed.
        std::vector<std::map<std::string, std::set<std::string>>> unflushedPer;
        std::vector<std::vector<EngineText>> memberNotes;
        std::map<std::string, std::int64_t> writtenBytes;  // bytes written in this pass, by path
        std::map<std::string, std::string> streamHashes;   // source digests (the fan-out's algo), by path
        std::map<std::string, std::string> sourceRelForDest;
    };

    // Group notes kept before the overflow line.
    static constexpr std::size_t maxGroupNotes = 25;
    // Chunk of a fan-out without members.
    static constexpr std::int64_t noMemberChunkBytes = 16 << 20;

    // `sourceReader` makes the reader of one open source file; callable from any thread.
    FanOutFS(std::vector<Member> members, HashAlgorithm algo, bool recordsSourceHash,
             std::shared_ptr<SourceReadCounter> sourceReads, std::optional<std::filesystem::path> sourceRoot,
             SourceReader sourceReader);

    const std::vector<Member>& members() const { return members_; }
    HashAlgorithm algo() const { return algo_; }
    bool recordsSourceHash() const { return recordsSourceHash_; }
    bool uncachedSourceReads() const;
    // A copy of everything recorded; it weighs several times what the pass holds.
    Tally tally() const;

    // Members not dropped, ascending.
    std::vector<std::size_t> liveIndices() const;
    bool isLive(std::size_t index) const;
    // With live members: every live member's own cancel check answers true. Without: every
    // member left by cancellation (and at least one left).
    bool groupCancelled() const;
    // Gives the same progress to the function of every live member that has one in the list.
    void broadcast(const CopyProgress& progress,
                   const std::vector<std::function<void(const CopyProgress&)>>& to) const;
    // The smallest free amount among the known ones; unprobed when none is known.
    static DestinationCapacity discountCapacity(const std::vector<DestinationCapacity>& capacities);

    // Takes the member out of the pass; its first drop is the one kept. `rel` is a
    // destination-relative path ("." for the root), reported as the source path it was written
    // from when known. A cancellation keeps no reason.
    void drop(std::size_t index, std::string_view rel, const EngineText& reason, std::string_view phase,
              bool canceled = false);
    void addMemberNote(std::size_t index, EngineText note);
    // Keeps each note once, at most maxGroupNotes of them, then one overflow line.
    void addGroupNote(EngineText note);

    // One result per member, in member order, dropped members included. Called once, after the
    // copy; `dirRel` is the copy's folder relative to each root. The last member's result is
    // made of `group` itself.
    std::vector<CopyResult> split(CopyResult group, std::string_view dirRel) const;

    using DestinationFS::mkdir;
    std::string displayPath(std::string_view dirRel) const override;
    bool reusesManifest() const override;
    bool mtimeReliable() const override;
    void mkdir(std::string_view rel, std::optional<std::int64_t> sourceMtimeMs) override;
    bool exists(std::string_view rel) override;
    std::optional<DestStat> stat(std::string_view rel) override;
    std::optional<DestStat> statChecked(std::string_view rel) override { return stat(rel); }
    bool existsChecked(std::string_view rel) override { return exists(rel); }
    std::shared_ptr<DestinationFS> withUncachedSourceReads() override;
    std::optional<std::vector<std::filesystem::path>> readableSidecarRoots() const override;
    void writeFile(std::string_view rel, const std::filesystem::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) override;
    bool supportsBatchedCommits() const override { return true; }
    // writeUncommitted's file, committed with others by commitBatch.
    std::shared_ptr<DestinationWriteSession> writeStaged(std::string_view rel, const std::filesystem::path& src,
                                                         std::int64_t size, std::int64_t mtimeMs,
                                                         const HasherPtr& hasher, const CancelCheck& shouldCancel,
                                                         const ByteCallback& onBytes) override;
    // Each live member commits its part of the batch as one batch of its own, all members at
    // once; a member that fails a file leaves the pass, and a file fails only when no member
    // put it in place.
    std::vector<std::exception_ptr> commitBatch(
        std::span<const std::shared_ptr<DestinationWriteSession>> sessions) override;
    // Every live member's in-flight file holds the whole source; the commit commits them and
    // records the outcome as writeFile would.
    std::function<void()> writeUncommitted(std::string_view rel, const std::filesystem::path& src, std::int64_t size,
                                           std::int64_t mtimeMs, const HasherPtr& hasher,
                                           const CancelCheck& shouldCancel, const ByteCallback& onBytes) override;
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override;
    SpacePreflight::Verdict preflightVerdict(std::int64_t neededBytes, std::int64_t alreadyPresentBytes,
                                             const DestinationCapacity& capacity,
                                             std::string_view destination) override;
    DataWrite writeData(std::string_view rel, std::string_view bytes) override;
    // Every live member sets its copy aside; the first member's new path.
    std::optional<std::string> setAsideUnproven(std::string_view rel) override;
    void syncDirectory(std::string_view rel) override;
    // In every member still in the group.
    void removeWorkingLeftovers(std::string_view dirRel, Moment changedBefore) override;
    Fingerprint::WriteOutcome writeFingerprint(std::string_view rel, ChecksumKind kind, std::string_view digest,
                                               CopyMode mode) override;
    bool supportsMove() const override { return false; }
    bool supportsConcurrentVerify() const override;
    std::int64_t chunkBytes() const override { return groupChunkBytes_; }

    // One member's open session while a file is written, one file written to every live member
    // up to its commit, and one member's read-back outcome.
    struct SessionSlot;
    class StagedFile;
    struct ReadBackSlot;

private:
    bool everyMember(bool (DestinationFS::*property)() const) const;
    bool memberCancels(std::size_t index) const;
    std::optional<DestStat> statWritten(std::string_view rel, std::int64_t written);
    std::optional<DestStat> statPresent(std::string_view rel);
    // `atOnce`: each member is read on a thread of its own.
    std::vector<ReadBackSlot> readBackLive(const std::vector<std::size_t>& live, std::string_view rel,
                                           HashAlgorithm algo, bool atOnce);
    // Sessions of dropped or cancelling members leave the list; throws when none is left.
    void prune(std::vector<std::shared_ptr<SessionSlot>>& kept, std::string_view rel);
    // `atOnce`: each member writes on a thread of its own.
    void writeChunk(std::span<const std::byte> chunk, std::vector<std::shared_ptr<SessionSlot>>& kept,
                    const std::vector<HasherPtr>& hashers, std::string_view rel, bool atOnce);
    // `batched`: the members' files are committed by commitBatch.
    std::shared_ptr<StagedFile> stage(std::string_view rel, const std::filesystem::path& src, std::int64_t size,
                                      std::int64_t mtimeMs, const HasherPtr& hasher, const CancelCheck& shouldCancel,
                                      const ByteCallback& onBytes, bool batched);
    // The file's commit on each live member it was kept for, the members at once.
    void commitStaged(StagedFile& file);
    // Records what the members' commits of the file did; throws when none put it in place.
    void settleStaged(StagedFile& file);
    [[noreturn]] void failNobodyLive() const;

    // What the pass knows of one destination path it wrote, by the path's id in `paths`.
    struct PathFacts {
        static constexpr TextPool::Id noText = UINT32_MAX;
        std::int64_t writtenBytes = -1;  // bytes put in place in this pass; -1 before
        // The source path the file was written from: in `texts`, or, when it is a tail of the
        // destination path (as it mostly is), the destination path from sourceTail on.
        TextPool::Id sourceRel = noText;
        std::uint32_t sourceTail = noText;
        TextPool::Id streamHash = noText;
        bool contentChecked = false;
    };
    // Marks a member holds for a path id.
    enum Mark : std::uint8_t { sizeProven = 1, contentProven = 2, unflushed = 4 };
    struct MemberFiles {
        std::vector<std::uint8_t> marks;          // by path id
        std::vector<PathTable::Id> transferred;   // in the order put in place
        std::map<std::string, std::vector<PathTable::Id>> unflushed;  // received by folder, until it is flushed
        std::set<std::string> unsyncedFolders;
    };
    // One entry per path for the whole group: a card of many small files would otherwise hold
    // each path once per member and per list.
    struct Pass {
        std::map<std::size_t, Drop> drops;
        std::vector<EngineText> groupNotes;
        std::vector<std::int64_t> copiedFilesPer;
        std::vector<std::int64_t> copiedBytesPer;
        std::vector<std::vector<EngineText>> memberNotes;
        PathTable paths;
        std::vector<PathFacts> facts;  // by path id
        TextPool texts;                // source paths and digests
        std::vector<MemberFiles> members;

        PathTable::Id pathId(std::string_view rel);
        const PathFacts* factsOf(std::string_view rel) const;
        std::optional<std::string_view> sourceRelOf(PathTable::Id id) const;
        void setSourceRel(PathTable::Id id, std::string_view sourceRel);
        void mark(std::size_t member, PathTable::Id id, Mark mark);
        bool marked(std::size_t member, PathTable::Id id, Mark mark) const;
        // Whether a dropped member's delivered path still counts: its folder flushed, and its copy proven.
        bool stillDelivered(PathTable::Id id, std::size_t member) const;
    };

    const std::vector<Member> members_;
    const HashAlgorithm algo_;
    const bool recordsSourceHash_;
    const std::shared_ptr<SourceReadCounter> sourceReads_;
    const std::optional<std::filesystem::path> sourceRoot_;
    const SourceReader sourceReader_;
    const std::int64_t groupChunkBytes_;

    mutable std::mutex lock_;
    Pass pass_;  // guarded by lock_
    // Set with a member's entry in pass_.drops and read without the lock: every file asks
    // which members are live, from several threads at once.
    std::unique_ptr<std::atomic<bool>[]> dropped_;
    std::atomic<bool> uncachedSourceReads_ = false;
};

}  // namespace marlox
