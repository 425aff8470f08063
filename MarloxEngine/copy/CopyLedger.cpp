#include "copy/CopyLedger.h"

#include <algorithm>
#include <utility>

namespace marlox {

void CopyLedger::fail(std::string file, EngineText text, std::string phase) {
    // Built before the lock is taken: only the appends happen under it.
    CopyError error(file, std::move(text), std::move(phase));
    const std::lock_guard guard(lock_);
    ++errors_;
    errorList_.push_back(std::move(error));
    failedFiles_.push_back(std::move(file));
}

void CopyLedger::failError(std::string file, const std::exception& error, std::string phase) {
    fail(std::move(file), EngineText::fromError(error), std::move(phase));
}

void CopyLedger::record(CopyError error) {
    const std::lock_guard guard(lock_);
    ++errors_;
    errorList_.push_back(std::move(error));
}

void CopyLedger::warn(EngineText text) {
    const std::lock_guard guard(lock_);
    warnings_.push_back(std::move(text));
}

void CopyLedger::markUnstable(std::string rel, std::string reason) {
    UnstableSource source{std::move(rel), std::move(reason)};
    const std::lock_guard guard(lock_);
    unstable_.push_back(std::move(source));
}

void CopyLedger::markStabilityUnproven(std::string rel) {
    const std::lock_guard guard(lock_);
    stabilityUnproven_.push_back(std::move(rel));
}

void CopyLedger::StoredEntries::add(std::int64_t order, const ChecksumEntry& entry) {
    entries_.push_back({order, entry.size, entry.mtimeMs, texts_.size(), static_cast<std::uint32_t>(entry.rel.size()),
                        static_cast<std::uint32_t>(entry.hash.size())});
    texts_ += entry.rel;
    texts_ += entry.hash;
}

std::vector<ChecksumEntry> CopyLedger::StoredEntries::ordered() && {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Stored& a, const Stored& b) { return a.order < b.order; });
    std::vector<ChecksumEntry> out;
    out.reserve(entries_.size());
    for (const Stored& e : entries_)
        out.push_back({texts_.substr(e.textAt, e.relBytes), texts_.substr(e.textAt + e.relBytes, e.hashBytes), e.size,
                       e.mtimeMs});
    return out;
}

void CopyLedger::addChecksum(std::int64_t order, ChecksumEntry entry) {
    const std::lock_guard guard(lock_);
    checksums_.add(order, entry);
}

void CopyLedger::addLegacy(std::int64_t order, ChecksumEntry entry) {
    const std::lock_guard guard(lock_);
    legacy_.add(order, entry);
}

void CopyLedger::addContentProven(std::int64_t order, std::string rel, std::string src,
                                  std::optional<CopyEngine::SourceIdentity> identity) {
    ContentProven proven{std::move(rel), std::move(src), identity};
    const std::lock_guard guard(lock_);
    if (keepsContentProven_) contentProven_.emplace_back(order, std::move(proven));
}

void CopyLedger::keepContentProven(bool keep) {
    const std::lock_guard guard(lock_);
    keepsContentProven_ = keep;
    if (!keep) std::vector<std::pair<std::int64_t, ContentProven>>().swap(contentProven_);
}

void CopyLedger::markVerified(std::int64_t order) {
    const std::lock_guard guard(lock_);
    verifiedOrders_.push_back(order);
}

void CopyLedger::addVerifiedBytes(std::int64_t bytes) {
    const std::lock_guard guard(lock_);
    verifiedBytes_ += bytes;
}

std::int64_t CopyLedger::errorCount() const {
    const std::lock_guard guard(lock_);
    return errors_;
}

std::int64_t CopyLedger::verifiedByteCount() const {
    const std::lock_guard guard(lock_);
    return verifiedBytes_;
}

CopyLedger::Snapshot CopyLedger::snapshot() const {
    const std::lock_guard guard(lock_);
    return {errors_, errorList_, failedFiles_, warnings_, unstable_};
}

template <class T>
std::vector<T> CopyLedger::sortedByOrder(std::vector<std::pair<std::int64_t, T>> pairs) {
    // Sorted outside the lock, on the caller's copy.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> values;
    values.reserve(pairs.size());
    for (auto& pair : pairs) values.push_back(std::move(pair.second));
    return values;
}

std::vector<ChecksumEntry> CopyLedger::orderedChecksums() const {
    std::unique_lock guard(lock_);
    auto copy = checksums_;
    guard.unlock();
    return std::move(copy).ordered();
}

std::vector<ChecksumEntry> CopyLedger::orderedLegacy() const {
    std::unique_lock guard(lock_);
    auto copy = legacy_;
    guard.unlock();
    return std::move(copy).ordered();
}

std::vector<ChecksumEntry> CopyLedger::takeOrderedChecksums() {
    std::unique_lock guard(lock_);
    auto taken = std::exchange(checksums_, {});
    guard.unlock();
    return std::move(taken).ordered();
}

std::vector<ChecksumEntry> CopyLedger::takeOrderedLegacy() {
    std::unique_lock guard(lock_);
    auto taken = std::exchange(legacy_, {});
    guard.unlock();
    return std::move(taken).ordered();
}

std::vector<CopyLedger::ContentProven> CopyLedger::orderedContentProven() const {
    std::unique_lock guard(lock_);
    auto copy = contentProven_;
    guard.unlock();
    return sortedByOrder(std::move(copy));
}

std::vector<std::string> CopyLedger::stabilityUnprovenRels() const {
    const std::lock_guard guard(lock_);
    return stabilityUnproven_;
}

std::set<std::int64_t> CopyLedger::verifiedOrderSet() const {
    const std::lock_guard guard(lock_);
    return {verifiedOrders_.begin(), verifiedOrders_.end()};
}

}  // namespace marlox
