#include "destinations/FanOutFS.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ConcurrentPerform.h"
#include "base/PathText.h"
#include "destinations/LocalWriteSession.h"
#include "hashing/SourceStreamHasher.h"
#include "io/CopyPipeline.h"
#include "io/SourceFile.h"
#include "io/UncachedRead.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"

namespace marlox {
namespace {

// The text of whatever a member threw.
EngineText textOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return EngineText::fromError(e);
    } catch (...) {
        return EngineText::verbatim("unknown error");
    }
}

// The platform's own wording of whatever a member threw.
std::string descriptionOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string rootLabel(std::string_view rel) { return rel.empty() ? std::string(".") : std::string(rel); }

std::int64_t wholeSeconds(std::int64_t ms) { return ms / 1000; }

std::int64_t chunkMembers(const std::vector<FanOutFS::Member>& members) {
    if (members.empty()) return FanOutFS::noMemberChunkBytes;
    std::int64_t largest = std::numeric_limits<std::int64_t>::min();
    for (const auto& member : members) largest = std::max(largest, member.fs->chunkBytes());
    return largest;
}

}  // namespace

FanOutFS::FanOutFS(std::vector<Member> members, HashAlgorithm algo, bool recordsSourceHash,
                   std::shared_ptr<SourceReadCounter> sourceReads, std::optional<std::filesystem::path> sourceRoot,
                   SourceReader sourceReader)
    : members_(std::move(members)),
      algo_(algo),
      recordsSourceHash_(recordsSourceHash),
      sourceReads_(std::move(sourceReads)),
      sourceRoot_(std::move(sourceRoot)),
      sourceReader_(sourceReader ? std::move(sourceReader) : LocalFSOptions().sourceReader),
      groupChunkBytes_(chunkMembers(members_)),
      dropped_(std::make_unique<std::atomic<bool>[]>(members_.size())) {
    const std::size_t n = members_.size();
    pass_.copiedFilesPer.assign(n, 0);
    pass_.copiedBytesPer.assign(n, 0);
    pass_.memberNotes.resize(n);
    pass_.members.resize(n);
}

PathTable::Id FanOutFS::Pass::pathId(std::string_view rel) {
    const PathTable::Id id = paths.intern(rel);
    if (id >= facts.size()) facts.resize(id + 1);
    return id;
}

const FanOutFS::PathFacts* FanOutFS::Pass::factsOf(std::string_view rel) const {
    const auto id = paths.find(rel);
    return id ? &facts[*id] : nullptr;
}

std::optional<std::string_view> FanOutFS::Pass::sourceRelOf(PathTable::Id id) const {
    const PathFacts& f = facts[id];
    if (f.sourceTail != PathFacts::noText) return paths.text(id).substr(f.sourceTail);
    if (f.sourceRel != PathFacts::noText) return texts.text(f.sourceRel);
    return std::nullopt;
}

void FanOutFS::Pass::setSourceRel(PathTable::Id id, std::string_view sourceRel) {
    if (sourceRelOf(id) == sourceRel) return;
    PathFacts& f = facts[id];
    const std::string_view path = paths.text(id);
    const bool tail = PathText::isComponentTail(path, sourceRel);
    f.sourceTail = tail ? static_cast<std::uint32_t>(path.size() - sourceRel.size()) : PathFacts::noText;
    f.sourceRel = tail ? PathFacts::noText : texts.add(sourceRel);
}

void FanOutFS::Pass::mark(std::size_t member, PathTable::Id id, Mark mark) {
    std::vector<std::uint8_t>& marks = members[member].marks;
    if (id >= marks.size()) marks.resize(std::max<std::size_t>(id + 1, paths.size()), 0);
    marks[id] |= mark;
}

bool FanOutFS::Pass::marked(std::size_t member, PathTable::Id id, Mark mark) const {
    const std::vector<std::uint8_t>& marks = members[member].marks;
    return id < marks.size() && (marks[id] & mark) != 0;
}

bool FanOutFS::Pass::stillDelivered(PathTable::Id id, std::size_t member) const {
    const std::string folder = PathText::folderOf(paths.text(id));
    for (const auto& unsynced : members[member].unsyncedFolders)
        if (unsynced.empty() || unsynced == folder || folder.starts_with(unsynced + "/")) return false;
    if (marked(member, id, unflushed)) return false;
    if (facts[id].contentChecked) return marked(member, id, contentProven);
    return marked(member, id, sizeProven);
}

bool FanOutFS::uncachedSourceReads() const { return uncachedSourceReads_; }

FanOutFS::Tally FanOutFS::tally() const {
    std::lock_guard guard(lock_);
    Tally tally;
    tally.drops = pass_.drops;
    tally.groupNotes = pass_.groupNotes;
    tally.copiedFilesPer = pass_.copiedFilesPer;
    tally.copiedBytesPer = pass_.copiedBytesPer;
    tally.memberNotes = pass_.memberNotes;
    const auto text = [&](PathTable::Id id) { return std::string(pass_.paths.text(id)); };
    for (PathTable::Id id = 0; id < pass_.facts.size(); ++id) {
        const PathFacts& facts = pass_.facts[id];
        if (facts.contentChecked) tally.contentChecked.insert(text(id));
        if (facts.writtenBytes >= 0) tally.writtenBytes[text(id)] = facts.writtenBytes;
        if (facts.streamHash != PathFacts::noText)
            tally.streamHashes[text(id)] = std::string(pass_.texts.text(facts.streamHash));
        if (const auto sourceRel = pass_.sourceRelOf(id)) tally.sourceRelForDest[text(id)] = std::string(*sourceRel);
    }
    for (std::size_t i = 0; i < pass_.members.size(); ++i) {
        const MemberFiles& member = pass_.members[i];
        tally.transferredPer.emplace_back();
        for (const PathTable::Id id : member.transferred) tally.transferredPer.back().push_back(text(id));
        tally.sizeProvenPer.emplace_back();
        tally.contentProvenPer.emplace_back();
        for (PathTable::Id id = 0; id < member.marks.size(); ++id) {
            if (member.marks[id] & sizeProven) tally.sizeProvenPer.back().insert(text(id));
            if (member.marks[id] & contentProven) tally.contentProvenPer.back().insert(text(id));
        }
        tally.unflushedPer.emplace_back();
        for (const auto& [folder, ids] : member.unflushed)
            for (const PathTable::Id id : ids) tally.unflushedPer.back()[folder].insert(text(id));
        tally.unsyncedFoldersPer.push_back(member.unsyncedFolders);
    }
    return tally;
}

std::vector<std::size_t> FanOutFS::liveIndices() const {
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (!dropped_[i]) live.push_back(i);
    return live;
}

bool FanOutFS::isLive(std::size_t index) const { return index < members_.size() && !dropped_[index]; }

bool FanOutFS::memberCancels(std::size_t index) const {
    const auto& check = members_[index].shouldCancel;
    return check && check();
}

bool FanOutFS::groupCancelled() const {
    const auto live = liveIndices();
    if (!live.empty())
        return std::all_of(live.begin(), live.end(), [&](std::size_t i) { return memberCancels(i); });
    std::lock_guard guard(lock_);
    return !pass_.drops.empty() &&
           std::all_of(pass_.drops.begin(), pass_.drops.end(), [](const auto& d) { return d.second.canceled; });
}

void FanOutFS::broadcast(const CopyProgress& progress,
                         const std::vector<std::function<void(const CopyProgress&)>>& to) const {
    for (const std::size_t i : liveIndices())
        if (i < to.size() && to[i]) to[i](progress);
}

DestinationCapacity FanOutFS::discountCapacity(const std::vector<DestinationCapacity>& capacities) {
    std::optional<std::int64_t> smallest;
    for (const auto& capacity : capacities)
        if (const auto bytes = capacity.freeBytes()) smallest = smallest ? std::min(*smallest, *bytes) : *bytes;
    return smallest ? DestinationCapacity::free(*smallest) : DestinationCapacity::unprobed();
}

void FanOutFS::drop(std::size_t index, std::string_view rel, const EngineText& reason, std::string_view phase,
                    bool canceled) {
    std::lock_guard guard(lock_);
    if (index >= members_.size() || pass_.drops.contains(index)) return;
    std::string path(rel);
    if (const auto id = pass_.paths.find(rel))
        if (const auto sourceRel = pass_.sourceRelOf(*id)) path = *sourceRel;
    Drop record;
    record.canceled = canceled;
    if (canceled) {
        record.warnings.emplace_back("This destination was canceled and left the shared read pass; the other "
                                     "destinations of this source were unaffected and continued.",
                                     std::vector<LocalizedPayload::Arg>{});
    } else {
        record.errors.emplace_back(path, reason, std::string(phase));
        record.failedRels.push_back(path);
        record.warnings.emplace_back(
            "This destination dropped out of the offload at “%@” (%@). The card's other destinations were "
            "unaffected and continued, so this copy is INCOMPLETE while the others may be fine. Check each one.",
            std::vector<LocalizedPayload::Arg>{Bidi::isolated(path), reason});
    }
    pass_.drops.emplace(index, std::move(record));
    dropped_[index] = true;
}

void FanOutFS::addMemberNote(std::size_t index, EngineText note) {
    std::lock_guard guard(lock_);
    if (index < members_.size()) pass_.memberNotes[index].push_back(std::move(note));
}

void FanOutFS::addGroupNote(EngineText note) {
    std::lock_guard guard(lock_);
    auto& notes = pass_.groupNotes;
    if (std::find(notes.begin(), notes.end(), note) != notes.end()) return;
    if (notes.size() < maxGroupNotes) {
        notes.push_back(std::move(note));
        return;
    }
    EngineText overflow("…and further paths the destinations disagreed about, not listed individually.", {});
    if (std::none_of(notes.begin(), notes.end(), [&](const EngineText& t) { return t.english() == overflow.english(); }))
        notes.push_back(std::move(overflow));
}

// ---------------------------------------------------------------------------------------------
// Properties

std::string FanOutFS::displayPath(std::string_view dirRel) const {
    const auto live = liveIndices();
    if (!live.empty()) return members_[live.front()].fs->displayPath(dirRel);
    return members_.empty() ? std::string() : members_.front().fs->displayPath(dirRel);
}

bool FanOutFS::everyMember(bool (DestinationFS::*property)() const) const {
    return std::all_of(members_.begin(), members_.end(), [&](const Member& m) { return ((*m.fs).*property)(); });
}

bool FanOutFS::reusesManifest() const { return everyMember(&DestinationFS::reusesManifest); }

bool FanOutFS::mtimeReliable() const { return everyMember(&DestinationFS::mtimeReliable); }

bool FanOutFS::supportsConcurrentVerify() const { return everyMember(&DestinationFS::supportsConcurrentVerify); }

std::shared_ptr<DestinationFS> FanOutFS::withUncachedSourceReads() {
    uncachedSourceReads_ = true;
    return shared_from_this();
}

std::optional<std::vector<std::filesystem::path>> FanOutFS::readableSidecarRoots() const {
    std::vector<std::filesystem::path> joined;
    for (const std::size_t i : liveIndices()) {
        const auto roots = members_[i].fs->readableSidecarRoots();
        if (!roots) return std::nullopt;
        joined.insert(joined.end(), roots->begin(), roots->end());
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

// ---------------------------------------------------------------------------------------------
// Space and folders

SpacePreflight::Verdict FanOutFS::preflightVerdict(std::int64_t neededBytes, std::int64_t alreadyPresentBytes,
                                                   const DestinationCapacity& capacity,
                                                   std::string_view destination) {
    std::vector<SpacePreflight::Verdict> surviving;
    std::optional<SpacePreflight::Verdict> refusal;
    for (const std::size_t i : liveIndices()) {
        const Member& member = members_[i];
        auto verdict =
            SpacePreflight::verdict(neededBytes, alreadyPresentBytes, member.capacity, member.fs->displayPath(""));
        if (verdict.outcome == SpacePreflight::Verdict::Outcome::insufficient) {
            drop(i, ".", verdict.messageText.value_or(EngineText::verbatim(verdict.message())),
                 CopyError::Phase::preflight);
            refusal = std::move(verdict);
            continue;
        }
        if (verdict.outcome == SpacePreflight::Verdict::Outcome::unknowable && verdict.messageText)
            addMemberNote(i, *verdict.messageText);
        surviving.push_back(std::move(verdict));
    }
    for (const auto& verdict : surviving)
        if (verdict.outcome == SpacePreflight::Verdict::Outcome::fits) return verdict;
    if (!surviving.empty())
        return SpacePreflight::verdict(neededBytes, alreadyPresentBytes, DestinationCapacity::unprobed(), destination);
    if (refusal) return *refusal;
    return SpacePreflight::verdict(neededBytes, alreadyPresentBytes, capacity, destination);
}

void FanOutFS::mkdir(std::string_view rel, std::optional<std::int64_t> sourceMtimeMs) {
    const auto live = liveIndices();
    bool anySucceeded = live.empty();
    std::exception_ptr lastFailure;
    for (const std::size_t i : live) {
        try {
            members_[i].fs->mkdir(rel, sourceMtimeMs);
            anySucceeded = true;
        } catch (...) {
            lastFailure = std::current_exception();
            drop(i, rootLabel(rel),
                 EngineText("the destination folder could not be created: %@", {descriptionOf(lastFailure)}),
                 CopyError::Phase::copy);
        }
    }
    if (!anySucceeded && lastFailure) std::rethrow_exception(lastFailure);
}

bool FanOutFS::exists(std::string_view rel) {
    for (const std::size_t i : liveIndices())
        if (members_[i].fs->exists(rel)) return true;
    return false;
}

std::optional<DestStat> FanOutFS::stat(std::string_view rel) {
    std::optional<std::int64_t> written;
    {
        std::lock_guard guard(lock_);
        if (const PathFacts* facts = pass_.factsOf(rel); facts && facts->writtenBytes >= 0)
            written = facts->writtenBytes;
    }
    return written ? statWritten(rel, *written) : statPresent(rel);
}

std::optional<DestStat> FanOutFS::statWritten(std::string_view rel, std::int64_t written) {
    std::optional<std::int64_t> mtimeMs;
    std::vector<std::size_t> proven;  // marked together, under one hold of the lock
    for (const std::size_t i : liveIndices()) {
        const auto status = members_[i].fs->stat(rel);
        if (!status) {
            drop(i, rel, EngineText("destination file is missing", {}), CopyError::Phase::verify);
        } else if (!status->isRegular) {
            drop(i, rel, EngineText("the destination path is no longer a regular file", {}), CopyError::Phase::verify);
        } else if (status->size != written) {
            drop(i, rel,
                 EngineText("size mismatch: %lld bytes were written, destination has %lld", {written, status->size}),
                 CopyError::Phase::verify);
        } else {
            proven.push_back(i);
            if (!mtimeMs) mtimeMs = status->mtimeMs;
        }
    }
    if (!proven.empty()) {
        std::lock_guard guard(lock_);
        const PathTable::Id id = pass_.pathId(rel);
        for (const std::size_t i : proven) pass_.mark(i, id, sizeProven);
    }
    if (!mtimeMs) return std::nullopt;
    return DestStat{written, *mtimeMs, true};
}

std::optional<DestStat> FanOutFS::statPresent(std::string_view rel) {
    const auto live = liveIndices();
    std::vector<DestStat> found;
    for (const std::size_t i : live)
        if (const auto status = members_[i].fs->stat(rel)) found.push_back(*status);
    if (found.empty()) return std::nullopt;
    for (const auto& status : found)
        if (!status.isRegular) return status;

    const DestStat& first = found.front();
    const bool everyoneHolds = found.size() == live.size();
    const bool sizesAgree =
        std::all_of(found.begin(), found.end(), [&](const DestStat& s) { return s.size == first.size; });
    if (everyoneHolds && sizesAgree) {
        const bool secondsAgree = std::all_of(found.begin(), found.end(), [&](const DestStat& s) {
            return wholeSeconds(s.mtimeMs) == wholeSeconds(first.mtimeMs);
        });
        if (secondsAgree) return first;
        return DestStat{first.size, std::numeric_limits<std::int64_t>::min(), true};
    }

    const auto held = static_cast<std::int64_t>(found.size());
    const auto liveCount = static_cast<std::int64_t>(live.size());
    const std::string path = Bidi::isolated(rel);
    if (held == 1 || sizesAgree) {
        addGroupNote(EngineText(
            "The destinations do not agree about the file already at “%@” (%lld of %lld hold something there and the "
            "rest hold nothing), so the card's copy was delivered under a suffixed name at EVERY destination rather "
            "than skipped or replaced. Nothing was overwritten and nothing is missing, but a destination that already "
            "held this clip now also holds a second copy of it under the new name. Nothing here was found to differ: "
            "the destinations simply do not all have it.",
            {path, held, liveCount}));
    } else if (everyoneHolds) {
        addGroupNote(EngineText(
            "The destinations do not agree about the file already at “%@” (all %lld hold something there and their "
            "contents disagree), so the card's copy was delivered under a suffixed name at EVERY destination rather "
            "than skipped or replaced. Nothing was overwritten and nothing is missing, but a destination that already "
            "held this clip now also holds a second copy of it under the new name, and one that held a DIFFERENT file "
            "still holds it.",
            {path, liveCount}));
    } else {
        addGroupNote(EngineText(
            "The destinations do not agree about the file already at “%@” (%lld of %lld hold something there and "
            "their contents disagree), so the card's copy was delivered under a suffixed name at EVERY destination "
            "rather than skipped or replaced. Nothing was overwritten and nothing is missing, but a destination that "
            "already held this clip now also holds a second copy of it under the new name, and one that held a "
            "DIFFERENT file still holds it.",
            {path, held, liveCount}));
    }
    return DestStat{-1, -1, true};
}

// ---------------------------------------------------------------------------------------------
// Writing

// One member's open write session for the file being written. `failure` is written only by the
// worker writing this slot's chunk; the commit fields only by the worker committing it.
struct FanOutFS::SessionSlot {
    std::size_t index = 0;
    std::shared_ptr<DestinationWriteSession> session;
    std::optional<EngineText> failure;
    bool commitSkipped = false;
    bool committed = false;
    std::optional<EngineText> commitFailure;
};

namespace {


constexpr auto directBlock = static_cast<std::int64_t>(LocalWriteSession::directAlignment);

void abandonAll(const std::vector<std::shared_ptr<FanOutFS::SessionSlot>>& slots) {
    for (const auto& slot : slots) slot->session->abandon();
}

// The part of `src` below `root`, when `src` lies below it.
std::optional<std::string> relativeBelow(const std::filesystem::path& root, const std::filesystem::path& src) {
    const std::string rootText = PathText::withoutTrailingSlashes(root.lexically_normal().string());
    const std::string srcText = src.lexically_normal().string();
    const std::string prefix = rootText == "/" ? rootText : rootText + "/";
    if (srcText.size() <= prefix.size() || !srcText.starts_with(prefix)) return std::nullopt;
    return srcText.substr(prefix.size());
}

// The source descriptor reading past the page cache.
CopyPipeline::Reader uncachedReader(CopyPipeline::Reader inner, int fd) {
    const auto& calls = LocalSystemCalls::real();
    if (!UncachedRead::begin(fd, *calls)) return inner;
    return UncachedRead::fallingBack(std::move(inner), fd, calls);
}

// Closes the source and abandons every session when the write fails part-way.
struct WriteCleanup {
    int source = -1;
    const std::vector<std::shared_ptr<FanOutFS::SessionSlot>>* slots = nullptr;
    bool armed = true;

    void closeSource() {
        if (source >= 0) ::close(std::exchange(source, -1));
    }
    ~WriteCleanup() {
        if (!armed) return;
        closeSource();
        if (slots) abandonAll(*slots);
    }
};

}  // namespace

void FanOutFS::failNobodyLive() const {
    if (groupCancelled()) throw CopyCancelled();
    throw SimpleDestError("no destination is still accepting writes", {});
}

void FanOutFS::prune(std::vector<std::shared_ptr<SessionSlot>>& kept, std::string_view rel) {
    std::vector<std::shared_ptr<SessionSlot>> still;
    for (const auto& slot : kept) {
        if (memberCancels(slot->index)) {
            slot->session->abandon();
            drop(slot->index, rel, EngineText::verbatim(""), CopyError::Phase::copy, true);
        } else if (isLive(slot->index)) {
            still.push_back(slot);
        } else {
            slot->session->abandon();
        }
    }
    kept = std::move(still);
    if (kept.empty()) failNobodyLive();
}

void FanOutFS::writeChunk(std::span<const std::byte> chunk, std::vector<std::shared_ptr<SessionSlot>>& kept,
                          const std::vector<HasherPtr>& hashers, std::string_view rel, bool atOnce) {
    const auto writeSlot = [&chunk](SessionSlot& slot) {
        try {
            slot.session->write(chunk);
        } catch (...) {
            slot.failure = textOf(std::current_exception());
        }
    };
    CopyPipeline::hashAndWrite(chunk, hashers, [&](std::span<const std::byte>) {
        if (atOnce && kept.size() > 1)
            ConcurrentPerform::perform(kept.size(), [&](std::size_t i) { writeSlot(*kept[i]); });
        else
            for (const auto& slot : kept) writeSlot(*slot);
    });

    std::vector<std::shared_ptr<SessionSlot>> still;
    for (const auto& slot : kept) {
        if (!slot->failure) {
            still.push_back(slot);
            continue;
        }
        slot->session->abandon();
        drop(slot->index, rel, *slot->failure, CopyError::Phase::copy);
    }
    kept = std::move(still);
    if (kept.empty()) throw SimpleDestError("every destination failed while writing %@", {Bidi::isolated(rel)});
}

// Every member session of one written file, and how their commits went. Made by stage; its
// commit and abandon are called by one thread at a time.
class FanOutFS::StagedFile final : public DestinationWriteSession {
public:
    StagedFile(FanOutFS& group, std::string path, std::vector<std::shared_ptr<SessionSlot>> all,
               std::vector<std::shared_ptr<SessionSlot>> kept, std::int64_t total, HasherPtr own,
               std::shared_ptr<SourceStreamHasher> recognised)
        : group(group),
          path(std::move(path)),
          all(std::move(all)),
          kept(std::move(kept)),
          total(total),
          own(std::move(own)),
          recognised(std::move(recognised)) {}

    void write(std::string_view) override { throw SimpleDestError("the file is already written", {}); }
    void commit() override {
        group.commitStaged(*this);
        group.settleStaged(*this);
    }
    void abandon() noexcept override { abandonAll(all); }

    FanOutFS& group;
    const std::string path;
    const std::vector<std::shared_ptr<SessionSlot>> all;
    const std::vector<std::shared_ptr<SessionSlot>> kept;
    const std::int64_t total;
    const HasherPtr own;
    const std::shared_ptr<SourceStreamHasher> recognised;
};

void FanOutFS::writeFile(std::string_view rel, const std::filesystem::path& src, std::int64_t size,
                         std::int64_t mtimeMs, const HasherPtr& hasher, const CancelCheck& shouldCancel,
                         const ByteCallback& onBytes) {
    writeUncommitted(rel, src, size, mtimeMs, hasher, shouldCancel, onBytes)();
}

std::function<void()> FanOutFS::writeUncommitted(std::string_view rel, const std::filesystem::path& src,
                                                 std::int64_t size, std::int64_t mtimeMs, const HasherPtr& hasher,
                                                 const CancelCheck& shouldCancel, const ByteCallback& onBytes) {
    return [staged = stage(rel, src, size, mtimeMs, hasher, shouldCancel, onBytes, false)] { staged->commit(); };
}

std::shared_ptr<DestinationWriteSession> FanOutFS::writeStaged(std::string_view rel, const std::filesystem::path& src,
                                                               std::int64_t size, std::int64_t mtimeMs,
                                                               const HasherPtr& hasher,
                                                               const CancelCheck& shouldCancel,
                                                               const ByteCallback& onBytes) {
    return stage(rel, src, size, mtimeMs, hasher, shouldCancel, onBytes, true);
}

std::shared_ptr<FanOutFS::StagedFile> FanOutFS::stage(std::string_view rel, const std::filesystem::path& src,
                                                      std::int64_t size, std::int64_t mtimeMs, const HasherPtr& hasher,
                                                      const CancelCheck& shouldCancel, const ByteCallback& onBytes,
                                                      bool batched) {
    const std::string path(rel);
    if (sourceRoot_)
        if (auto below = relativeBelow(*sourceRoot_, src)) {
            std::lock_guard guard(lock_);
            pass_.setSourceRel(pass_.pathId(rel), *below);
        }

    for (const std::size_t i : liveIndices())
        if (memberCancels(i)) drop(i, rel, EngineText::verbatim(""), CopyError::Phase::copy, true);
    const auto live = liveIndices();
    if (live.empty()) failNobodyLive();

    std::int64_t chunk = size > 0 && size < groupChunkBytes_ ? std::max<std::int64_t>(size, 1 << 20) : groupChunkBytes_;
    const bool uncachedSource = uncachedSourceReads();
    // Reads past the page cache take whole blocks: a chunk cut to an odd file size would send
    // the whole file through the cache. Rounding up keeps a file that fit one chunk in one chunk.
    if (uncachedSource) chunk = (chunk + directBlock - 1) / directBlock * directBlock;

    // Making the in-flight file is most of a small file's cost at a member: the members make
    // theirs at once, as they write. A batch's files are written by several threads already, so
    // each of those serves the members in turn rather than handing every file over twice.
    const bool atOnce = !batched && live.size() > 1;
    std::vector<std::shared_ptr<SessionSlot>> slots(live.size());
    const auto openSlot = [&](std::size_t k) {
        try {
            auto slot = std::make_shared<SessionSlot>();
            slot->index = live[k];
            DestinationFS& member = *members_[live[k]].fs;
            slot->session = batched ? member.openStagedWrite(rel, src, size, mtimeMs)
                                    : member.openWrite(rel, src, size, mtimeMs);
            slots[k] = std::move(slot);
        } catch (...) {
            drop(live[k], rel, textOf(std::current_exception()), CopyError::Phase::copy);
        }
    };
    if (atOnce)
        ConcurrentPerform::perform(live.size(), openSlot);
    else
        for (std::size_t k = 0; k < live.size(); ++k) openSlot(k);
    std::vector<std::shared_ptr<SessionSlot>> all;
    for (auto& slot : slots)
        if (slot) all.push_back(std::move(slot));
    if (all.empty()) throw SimpleDestError("every destination refused to open %@ for writing", {Bidi::isolated(rel)});

    WriteCleanup cleanup;
    cleanup.slots = &all;

    // One hasher serves the group: the caller's own when it already hashes with the group's algorithm.
    std::shared_ptr<SourceStreamHasher> recognised;
    HasherPtr own;
    if (recordsSourceHash_) {
        recognised = std::dynamic_pointer_cast<SourceStreamHasher>(hasher);
        if (!recognised || !(recognised->algo() == algo_)) {
            recognised = nullptr;
            own = Hashing::makeHasher(algo_);
        }
    }

    const OpenedSource opened = openSourceFile(src);
    cleanup.source = opened.fd;
    if (sourceReads_) sourceReads_->record(src.string());
    if (cancelAsked(shouldCancel)) throw CopyCancelled();

    std::vector<HasherPtr> hashers;
    if (hasher) hashers.push_back(hasher);
    if (own) hashers.push_back(own);

    const std::int64_t sizeHint = opened.size;
    CopyPipeline::Reader reader = sourceReader_(cleanup.source, src.string());
    if (uncachedSource) reader = uncachedReader(std::move(reader), cleanup.source);

    std::vector<std::shared_ptr<SessionSlot>> kept = all;
    std::int64_t total = 0;
    CopyPipeline::stream(reader, chunk, sizeHint, [&](std::span<const std::byte> bytes) {
        if (cancelAsked(shouldCancel)) throw CopyCancelled();
        prune(kept, rel);
        writeChunk(bytes, kept, hashers, rel, atOnce);
        const auto length = static_cast<std::int64_t>(bytes.size());
        total += length;
        if (onBytes) onBytes(length);
        if (cancelAsked(shouldCancel)) throw CopyCancelled();
    });
    if (cancelAsked(shouldCancel)) throw CopyCancelled();
    requireSourceUnchanged(opened, src);
    prune(kept, rel);
    cleanup.closeSource();
    cleanup.armed = false;
    return std::make_shared<StagedFile>(*this, path, std::move(all), std::move(kept), total, own, recognised);
}

void FanOutFS::commitStaged(StagedFile& file) {
    const auto& kept = file.kept;
    const auto commitSlot = [this](SessionSlot& slot) {
        if (!isLive(slot.index)) {
            slot.commitSkipped = true;
            return;
        }
        try {
            slot.session->commit();
            slot.committed = true;
        } catch (...) {
            slot.commitFailure = textOf(std::current_exception());
        }
    };
    if (kept.size() == 1)
        commitSlot(*kept.front());
    else
        ConcurrentPerform::perform(kept.size(), [&](std::size_t i) { commitSlot(*kept[i]); });
}

std::vector<std::exception_ptr> FanOutFS::commitBatch(
    std::span<const std::shared_ptr<DestinationWriteSession>> sessions) {
    std::vector<std::exception_ptr> outcomes(sessions.size());
    std::vector<StagedFile*> files(sessions.size(), nullptr);
    for (std::size_t k = 0; k < sessions.size(); ++k) {
        files[k] = dynamic_cast<StagedFile*>(sessions[k].get());
        if (files[k]) continue;
        outcomes[k] = std::make_exception_ptr(SimpleDestError("the file was not written by this destination", {}));
        sessions[k]->abandon();
    }

    // Each member's share of the batch, in file order.
    struct Share {
        std::vector<std::shared_ptr<DestinationWriteSession>> sessions;
        std::vector<SessionSlot*> slots;
    };
    std::vector<Share> shares(members_.size());
    for (StagedFile* file : files) {
        if (!file) continue;
        for (const auto& slot : file->kept) {
            if (!isLive(slot->index)) {
                slot->commitSkipped = true;
                continue;
            }
            shares[slot->index].sessions.push_back(slot->session);
            shares[slot->index].slots.push_back(slot.get());
        }
    }
    std::vector<std::size_t> busy;
    for (std::size_t i = 0; i < shares.size(); ++i)
        if (!shares[i].sessions.empty()) busy.push_back(i);
    const auto commitShare = [&](std::size_t b) {
        Share& share = shares[busy[b]];
        const std::vector<std::exception_ptr> done = members_[busy[b]].fs->commitBatch(share.sessions);
        for (std::size_t j = 0; j < share.slots.size(); ++j) {
            if (j < done.size() && !done[j]) share.slots[j]->committed = true;
            else share.slots[j]->commitFailure =
                j < done.size() ? textOf(done[j]) : EngineText("the destination gave no outcome", {});
        }
    };
    if (busy.size() == 1)
        commitShare(0);
    else if (!busy.empty())
        ConcurrentPerform::perform(busy.size(), commitShare);

    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!files[k]) continue;
        try {
            settleStaged(*files[k]);
        } catch (...) {
            outcomes[k] = std::current_exception();
        }
    }
    return outcomes;
}

void FanOutFS::settleStaged(StagedFile& file) {
    const std::string& path = file.path;
    const std::string_view rel = path;
    const std::int64_t total = file.total;
    const std::string folder = PathText::folderOf(rel);
    std::vector<std::size_t> committed;
    for (const auto& slot : file.all) {
        if (slot->committed) {
            committed.push_back(slot->index);
            continue;
        }
        // Sessions pruned earlier were abandoned already; abandoning again does nothing.
        slot->session->abandon();
        if (slot->commitFailure) drop(slot->index, rel, *slot->commitFailure, CopyError::Phase::copy);
    }
    if (committed.empty()) throw SimpleDestError("no destination could put %@ into place", {Bidi::isolated(rel)});

    std::optional<std::string> digest;
    if (file.own) digest = file.own->finalizeHex();
    else if (file.recognised) digest = file.recognised->primaryDigest();
    std::lock_guard guard(lock_);
    const PathTable::Id id = pass_.pathId(rel);
    for (const std::size_t index : committed) {
        ++pass_.copiedFilesPer[index];
        pass_.copiedBytesPer[index] += total;
        MemberFiles& member = pass_.members[index];
        member.transferred.push_back(id);
        if (!pass_.marked(index, id, unflushed)) member.unflushed[folder].push_back(id);
        pass_.mark(index, id, unflushed);
    }
    pass_.facts[id].writtenBytes = total;
    if (digest) pass_.facts[id].streamHash = pass_.texts.add(*digest);
}

DataWrite FanOutFS::writeData(std::string_view rel, std::string_view bytes) {
    bool anyStored = false;
    std::optional<EngineText> lastFailure;
    for (const std::size_t i : liveIndices()) {
        DataWrite written;
        try {
            written = members_[i].fs->writeData(rel, bytes);
        } catch (...) {
            written = DataWrite::failed(textOf(std::current_exception()));
        }
        if (written) {
            anyStored = true;
            continue;
        }
        drop(i, rel, *written.failure, CopyError::Phase::manifest);
        lastFailure = std::move(written.failure);
    }
    if (anyStored) return DataWrite::stored();
    return DataWrite::failed(lastFailure ? *lastFailure : EngineText("no destination is still accepting writes", {}));
}

void FanOutFS::removeWorkingLeftovers(std::string_view dirRel, Moment changedBefore) {
    for (const std::size_t i : liveIndices()) members_[i].fs->removeWorkingLeftovers(dirRel, changedBefore);
}

std::optional<std::string> FanOutFS::setAsideUnproven(std::string_view rel) {
    std::optional<std::string> first;
    for (const std::size_t i : liveIndices()) {
        std::optional<std::string> aside = members_[i].fs->setAsideUnproven(rel);
        if (!first) first = std::move(aside);
    }
    return first;
}

void FanOutFS::syncDirectory(std::string_view rel) {
    const auto live = liveIndices();
    bool anySucceeded = live.empty();
    std::exception_ptr lastFailure;
    const std::string folder(rel);
    for (const std::size_t i : live) {
        bool flushed = false;
        for (int attempt = 0; attempt < 2 && !flushed; ++attempt) {
            try {
                members_[i].fs->syncDirectory(rel);
                flushed = true;
            } catch (...) {
                lastFailure = std::current_exception();
            }
        }
        if (flushed) {
            anySucceeded = true;
            std::lock_guard guard(lock_);
            MemberFiles& member = pass_.members[i];
            if (const auto it = member.unflushed.find(folder); it != member.unflushed.end()) {
                for (const PathTable::Id id : it->second) member.marks[id] &= ~std::uint8_t(unflushed);
                member.unflushed.erase(it);
            }
            continue;
        }
        {
            std::lock_guard guard(lock_);
            pass_.members[i].unsyncedFolders.insert(folder);
        }
        drop(i, rootLabel(rel), textOf(lastFailure), CopyError::Phase::copy);
    }
    if (!anySucceeded && lastFailure) std::rethrow_exception(lastFailure);
}

Fingerprint::WriteOutcome FanOutFS::writeFingerprint(std::string_view rel, ChecksumKind kind, std::string_view digest,
                                                     CopyMode mode) {
    const auto live = liveIndices();
    if (live.empty()) return Fingerprint::WriteOutcome::failed(0, EngineText("no destination is still live", {}));
    std::size_t written = 0, cannotCarry = 0;
    std::optional<std::pair<std::filesystem::path, EngineText>> firstRefusal;
    for (const std::size_t i : live) {
        const auto outcome = members_[i].fs->writeFingerprint(rel, kind, digest, mode);
        const auto reason = std::visit(
            [](const auto& value) -> std::optional<EngineText> {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, Fingerprint::WriteOutcome::Written>) return std::nullopt;
                else return value.reason;
            },
            outcome.value());
        if (!reason) {
            ++written;
            continue;
        }
        if (std::holds_alternative<Fingerprint::WriteOutcome::VolumeCannotCarry>(outcome.value())) ++cannotCarry;
        if (!firstRefusal) firstRefusal.emplace(members_[i].destRoot, *reason);
    }
    if (written == live.size()) return Fingerprint::WriteOutcome::written();
    if (cannotCarry == live.size()) return Fingerprint::WriteOutcome::volumeCannotCarry(ENOTSUP, firstRefusal->second);
    return Fingerprint::WriteOutcome::failed(
        0, EngineText("%@: %@", {Bidi::isolated(firstRefusal->first.string()), firstRefusal->second}));
}

// ---------------------------------------------------------------------------------------------
// Read-back and the split

// One member's read-back outcome, written only by the worker reading that member.
struct FanOutFS::ReadBackSlot {
    std::size_t index = 0;
    std::optional<std::string> digest;
    std::exception_ptr error;
};

std::vector<FanOutFS::ReadBackSlot> FanOutFS::readBackLive(const std::vector<std::size_t>& live, std::string_view rel,
                                                           HashAlgorithm algo, bool atOnce) {
    std::vector<ReadBackSlot> slots(live.size());
    const auto readBack = [&](std::size_t k) {
        slots[k].index = live[k];
        try {
            slots[k].digest = members_[live[k]].fs->readBackHash(rel, algo);
        } catch (...) {
            slots[k].error = std::current_exception();
        }
    };
    if (atOnce && live.size() > 1)
        ConcurrentPerform::perform(live.size(), readBack);
    else
        for (std::size_t k = 0; k < live.size(); ++k) readBack(k);
    return slots;
}

std::string FanOutFS::readBackHash(std::string_view rel, HashAlgorithm algo) {
    const auto live = liveIndices();
    if (live.empty()) throw SimpleDestError("no destination is still readable", {});

    std::optional<std::string> sent;
    std::optional<PathTable::Id> sentId;
    std::int64_t written = -1;
    {
        std::lock_guard guard(lock_);
        if (const auto id = pass_.paths.find(rel)) {
            written = pass_.facts[*id].writtenBytes;
            if (algo == algo_ && pass_.facts[*id].streamHash != PathFacts::noText) {
                sent = pass_.texts.text(pass_.facts[*id].streamHash);
                sentId = id;
                pass_.facts[*id].contentChecked = true;
            }
        }
    }

    // A large file is read back from every member at once, each its own device. A small one is
    // one short read per member: the caller's several read-backs keep the devices busy, and
    // handing each file to other threads would cost more than the reads. A file this pass did
    // not write is taken as large.
    const auto slots = readBackLive(live, rel, algo, written < 0 || written >= ChunkSizing::interleavedBytes);
    if (sent) {
        // The bytes sent are known: each member either proves its copy or leaves.
        std::optional<std::string> firstSeen;
        std::vector<std::size_t> proven;
        bool anyMatched = false;
        for (const auto& slot : slots) {
            if (!slot.digest) {
                drop(slot.index, rel, EngineText("the destination copy could not be read back for verification", {}),
                     CopyError::Phase::verify);
                continue;
            }
            if (!firstSeen) firstSeen = slot.digest;
            if (*slot.digest == *sent) {
                anyMatched = true;
                proven.push_back(slot.index);
                continue;
            }
            drop(slot.index, rel,
                 EngineText("checksum mismatch: source %@ vs destination %@",
                            {Bidi::isolated(*sent), Bidi::isolated(*slot.digest)}),
                 CopyError::Phase::verify);
        }
        if (!proven.empty()) {
            std::lock_guard guard(lock_);
            for (const std::size_t i : proven) pass_.mark(i, *sentId, contentProven);
        }
        if (anyMatched) return *sent;
        if (firstSeen) return *firstSeen;
        throw SimpleDestError("no destination could be read back", {});
    }

    // Nothing was sent in this pass: the file counts only when every member holds the same bytes.
    std::optional<std::string> common;
    for (const auto& slot : slots) {
        if (slot.error) std::rethrow_exception(slot.error);
        if (!slot.digest) throw SimpleDestError("no destination could be read back", {});
        if (!common) common = slot.digest;
        else if (*common != *slot.digest)
            throw SimpleDestError(
                "the destinations do not agree about the file already at %@, so it cannot be treated as already "
                "delivered",
                {Bidi::isolated(rel)});
    }
    return *common;
}

namespace {

void append(std::vector<EngineText>& to, const std::vector<EngineText>& texts) {
    to.insert(to.end(), texts.begin(), texts.end());
}

}  // namespace

std::vector<CopyResult> FanOutFS::split(CopyResult group, std::string_view dirRel) const {
    // What each member's result needs of the pass, read under the lock; the members are asked
    // for their paths only after it is let go.
    struct MemberPart {
        std::optional<Drop> drop;
        std::vector<EngineText> notes;
        std::int64_t copiedFiles = 0;
        std::int64_t copiedBytes = 0;
        std::vector<std::string> transferred;  // for a dropped member: what still counts
    };
    std::vector<MemberPart> parts(members_.size());
    std::vector<EngineText> groupNotes;
    {
        std::lock_guard guard(lock_);
        groupNotes = pass_.groupNotes;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            MemberPart& part = parts[i];
            part.notes = pass_.memberNotes[i];
            const auto dropIt = pass_.drops.find(i);
            if (dropIt == pass_.drops.end()) continue;
            part.drop = dropIt->second;
            part.copiedFiles = pass_.copiedFilesPer[i];
            part.copiedBytes = pass_.copiedBytesPer[i];
            for (const PathTable::Id id : pass_.members[i].transferred)
                if (pass_.stillDelivered(id, i)) part.transferred.emplace_back(pass_.paths.text(id));
        }
    }

    const std::vector<EngineText> groupWarnings = group.warningTexts;
    std::vector<CopyResult> results;
    results.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
        MemberPart& part = parts[i];
        CopyResult result;
        if (i + 1 < members_.size()) result = group;
        else result = std::move(group);
        result.destPath = members_[i].fs->displayPath(dirRel);
        result.warningTexts.clear();
        if (part.drop) append(result.warningTexts, part.drop->warnings);
        append(result.warningTexts, part.notes);
        append(result.warningTexts, groupWarnings);
        append(result.warningTexts, groupNotes);
        if (!part.drop) {
            results.push_back(std::move(result));
            continue;
        }

        const Drop& drop = *part.drop;
        result.success = false;
        result.canceled = drop.errors.empty() && (drop.canceled || result.canceled);
        result.errors += static_cast<std::int64_t>(drop.errors.size());
        result.errorList.insert(result.errorList.end(), drop.errors.begin(), drop.errors.end());
        result.failedFiles.insert(result.failedFiles.end(), drop.failedRels.begin(), drop.failedRels.end());
        result.copiedFiles = part.copiedFiles;
        result.copiedBytes = part.copiedBytes;
        result.transferred = std::move(part.transferred);
        const std::set<std::string> kept(result.transferred.begin(), result.transferred.end());
        std::erase_if(result.deliveredNames, [&](const DeliveredName& name) { return !kept.contains(name.rel); });
        result.checksumEntries.clear();
        result.legacyChecksumEntries.clear();
        result.checksumFile.reset();
        result.mhlFile.reset();
        result.ascmhlFile.reset();
        result.legacyChecksumFile.reset();
        result.algorithm.reset();
        result.legacyAlgorithm.reset();
        result.legacyKind.reset();
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace marlox
