#pragma once
// What one copy run has found out so far: its failures and warnings, the source files that read
// back differently, the digests of verified files and the files whose copies were proven.
// Made empty at the run's set-up, it only grows until the run builds its result.
// Shared by the run's thread and its trailing verifier: every operation is guarded by the one
// lock, held only for a constant-size update or one list copy, never across a callback, a
// destination call or a hash. No operation fails.
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "model/CopyError.h"
#include "model/CopyProgress.h"
#include "text/EngineText.h"

namespace marlox {

class CopyLedger final {
public:
    // Five fields read under one hold of the lock.
    struct Snapshot {
        std::int64_t errors = 0;
        std::vector<CopyError> errorList;
        std::vector<std::string> failedFiles;
        std::vector<EngineText> warnings;
        std::vector<UnstableSource> unstable;
    };

    // A file whose destination copy was read back and matched, with what a later removal of
    // its original needs.
    struct ContentProven {
        std::string rel;  // relative to the source folder
        std::string src;  // absolute source path
        std::optional<CopyEngine::SourceIdentity> identity;
        friend bool operator==(const ContentProven&, const ContentProven&) = default;
    };

    CopyLedger() = default;
    CopyLedger(const CopyLedger&) = delete;
    CopyLedger& operator=(const CopyLedger&) = delete;

    // ---- writing ----

    // A failure of one file (or "." for the run): counted, listed, and its file listed.
    void fail(std::string file, EngineText text, std::string phase);
    // The same with the error's own engine text, or its description verbatim.
    void failError(std::string file, const std::exception& error, std::string phase);
    // A failure that belongs to no file: counted and listed, the failed files left alone.
    void record(CopyError error);
    void warn(EngineText text);
    void markUnstable(std::string rel, std::string reason);
    void markStabilityUnproven(std::string rel);
    // `order` is the file's index in the run's sorted file list.
    void addChecksum(std::int64_t order, ChecksumEntry entry);
    void addLegacy(std::int64_t order, ChecksumEntry entry);
    // Kept only while the run may remove originals after proof (from the start, until told).
    void addContentProven(std::int64_t order, std::string rel, std::string src,
                          std::optional<CopyEngine::SourceIdentity> identity);
    // Whether proven files are kept for a later removal of their originals; a run that removes
    // none keeps two paths less per file.
    void keepContentProven(bool keep);
    void markVerified(std::int64_t order);
    void addVerifiedBytes(std::int64_t bytes);

    // ---- reading ----

    std::int64_t errorCount() const;
    std::int64_t verifiedByteCount() const;
    Snapshot snapshot() const;
    // Sorted by order (stable); the stored lists keep the order the checks finished in.
    std::vector<ChecksumEntry> orderedChecksums() const;
    std::vector<ChecksumEntry> orderedLegacy() const;
    // The same, handed over: the ledger keeps none of them afterwards.
    std::vector<ChecksumEntry> takeOrderedChecksums();
    std::vector<ChecksumEntry> takeOrderedLegacy();
    std::vector<ContentProven> orderedContentProven() const;
    std::vector<std::string> stabilityUnprovenRels() const;
    std::set<std::int64_t> verifiedOrderSet() const;

private:
    template <class T>
    static std::vector<T> sortedByOrder(std::vector<std::pair<std::int64_t, T>> pairs);

    // One list of verified files' entries. A run holds one per file, so the paths and digests
    // share one buffer: a string each would weigh more than the text it holds.
    class StoredEntries {
    public:
        void add(std::int64_t order, const ChecksumEntry& entry);
        // Sorted by order (stable).
        std::vector<ChecksumEntry> ordered() &&;

    private:
        struct Stored {
            std::int64_t order = 0;
            std::int64_t size = 0;
            std::int64_t mtimeMs = 0;
            std::size_t textAt = 0;  // the path, then the digest, in texts_
            std::uint32_t relBytes = 0;
            std::uint32_t hashBytes = 0;
        };
        std::vector<Stored> entries_;  // in the order added
        std::string texts_;
    };

    mutable std::mutex lock_;
    std::int64_t errors_ = 0;
    std::vector<CopyError> errorList_;
    std::vector<std::string> failedFiles_;
    std::vector<EngineText> warnings_;
    std::vector<UnstableSource> unstable_;
    StoredEntries checksums_;
    StoredEntries legacy_;
    std::vector<std::pair<std::int64_t, ContentProven>> contentProven_;
    bool keepsContentProven_ = true;
    std::vector<std::string> stabilityUnproven_;
    std::int64_t verifiedBytes_ = 0;
    std::vector<std::int64_t> verifiedOrders_;  // in the order verified
};

}  // namespace marlox
