#include "hashlists/ASCMHLAppend.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/Utf8.h"
#include "hashlists/ASCMHL.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLHistory.h"
#include "hashlists/ASCMHLIgnore.h"
#include "io/DurableFile.h"
#include "io/UncachedRead.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::ASCMHL {
namespace {

std::string systemMessage(int error) { return std::generic_category().message(error); }

[[noreturn]] void fail(AppendFailure::Case failure) { throw AppendFailure(std::move(failure)); }

std::string summaryOf(const AppendFailure::Case& failure) {
    struct Summary {
        std::string operator()(const AppendFailure::NoChain& f) const { return "no ASC MHL history in " + f.folder; }
        std::string operator()(const AppendFailure::ChainUnreadable& f) const {
            return "chain " + f.path + " unreadable: " + f.reason;
        }
        std::string operator()(const AppendFailure::NotWritable& f) const {
            return f.path + " is not writable: " + f.reason;
        }
        std::string operator()(const AppendFailure::NameTaken& f) const { return f.path + " already exists"; }
        std::string operator()(const AppendFailure::DamagedHistory& f) const {
            return f.path + " does not match the C4 ID its chain records";
        }
        std::string operator()(const AppendFailure::MalformedDigest& f) const {
            return "malformed digest for " + f.rel;
        }
        std::string operator()(const AppendFailure::CouldNotWrite& f) const { return "could not write " + f.path; }
        std::string operator()(const AppendFailure::DidNotValidate& f) const {
            return f.path + " did not validate: " + f.reason;
        }
        std::string operator()(const AppendFailure::NothingToRecord&) const { return "no entries to record"; }
        std::string operator()(const AppendFailure::RestoreFailed& f) const {
            return f.path + " did not validate: " + f.reason + "; restoring " + f.chainPath +
                   " failed: " + f.restoreError;
        }
    };
    return std::visit(Summary{}, failure);
}

// Exclusive use of one history folder among every process and thread appending to it. The lock
// file is removed before the lock is released; a waiter that wakes on a removed file tries again
// on the current one, so at most one holder exists at a time.
class HistoryLock {
public:
    static std::variant<HistoryLock, int> acquire(const std::filesystem::path& historyFolder) {
        const auto lockPath = historyFolder / appendLockName;
        for (;;) {
            const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) return errno;
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                ::close(fd);
                return error;
            }
            struct stat held {}, current {};
            if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
                held.st_ino == current.st_ino)
                return HistoryLock(fd, lockPath);
            ::close(fd);
        }
    }

    HistoryLock(HistoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
    HistoryLock& operator=(HistoryLock&&) = delete;
    ~HistoryLock() {
        if (fd_ < 0) return;
        ::unlink(path_.c_str());
        ::close(fd_);
    }

private:
    HistoryLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
};

// Pushes a file's cached pages out so that the next read comes from the medium.
void dropCachedPages(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    UncachedRead::dropCachedPages(fd, *LocalSystemCalls::real());
    ::close(fd);
}

std::int64_t countOccurrences(std::string_view text, std::string_view needle) {
    std::int64_t count = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// The chain's references, or the failure that ends the append.
std::vector<ChainRef> loadReferences(const std::filesystem::path& folder, const std::filesystem::path& chain) {
    const ChainLoad load = loadChain(chain);
    if (const auto* failure = load.failure())
        fail(AppendFailure::ChainUnreadable{chain.string(), failure->reason.app()});
    if (load.isAbsent() || load.refs()->empty()) fail(AppendFailure::NoChain{folder.string()});
    return *load.refs();
}

// The reason the written files do not read back as written, or none.
std::optional<std::string> validate(const std::filesystem::path& generation, const std::filesystem::path& chain,
                                    HashAlgorithm algo, std::size_t entryCount, const std::string& c4,
                                    const std::vector<ChainRef>& expectedRefs) {
    dropCachedPages(generation);
    const auto bytes = FileIO::readWhole(generation, kMaxGenerationBytes);
    if (!bytes || !Utf8::isValid(*bytes)) return appText("the new generation could not be read back");

    const auto expected = static_cast<std::int64_t>(entryCount);
    const auto read = readGeneration(*bytes).value();
    if (!read || read->algorithm != algo || static_cast<std::int64_t>(read->entries.size()) != expected ||
        !read->failedEntries.empty() || countOccurrences(*bytes, "action=\"verified\"") != expected)
        return appText("the new generation did not read back as the files it was written to record");

    dropCachedPages(chain);
    const ChainLoad reloaded = loadChain(chain);
    if (c4id(*bytes) != c4 || !reloaded.refs() || *reloaded.refs() != expectedRefs)
        return appText("the chain did not reload listing the new generation under the C4 ID of its bytes");
    return std::nullopt;
}

}  // namespace

AppendFailure::AppendFailure(Case failure) : failure_(std::move(failure)), summary_(summaryOf(failure_)) {}

std::error_code writeHistoryFile(const std::filesystem::path& folder, std::string_view rel, std::string_view bytes) {
    return DurableFile::writeBelow(folder, rel, bytes);
}

AppendedGeneration appendVerifiedGeneration(const std::filesystem::path& folder, HashAlgorithm algo,
                                            const std::vector<ChecksumEntry>& entries, std::string_view name,
                                            Moment hashDate) {
    return appendVerifiedGeneration(folder, algo, entries, name, hashDate, writeHistoryFile);
}

AppendedGeneration appendVerifiedGeneration(const std::filesystem::path& folder, HashAlgorithm algo,
                                            const std::vector<ChecksumEntry>& entries, std::string_view name,
                                            Moment hashDate, const HistoryWriter& write) {
    const auto history = folder / dirName;
    const auto chain = history / chainFileName;
    const std::string chainRel = std::string(dirName) + "/" + std::string(chainFileName);

    struct stat st {};
    if (::stat(history.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail(AppendFailure::NoChain{folder.string()});

    // Everything that needs no lock is checked first, so that a refused append leaves no trace.
    loadReferences(folder, chain);
    if (entries.empty()) fail(AppendFailure::NothingToRecord{});
    std::vector<ChecksumEntry> recorded;
    recorded.reserve(entries.size());
    for (const auto& entry : entries) {
        std::string hash = UnicodeText::lowercased(entry.hash);
        if (!digestBytes(hash, digestByteCount(algo))) fail(AppendFailure::MalformedDigest{entry.rel});
        recorded.push_back(ChecksumEntry{entry.rel, std::move(hash), entry.size, entry.mtimeMs});
    }
    struct statvfs volume {};
    if (::statvfs(history.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        fail(AppendFailure::NotWritable{history.string(), appText("the volume is read-only")});
    for (const auto& path : {history, chain})
        if (::access(path.c_str(), W_OK) != 0) fail(AppendFailure::NotWritable{path.string(), systemMessage(errno)});

    auto locked = HistoryLock::acquire(history);
    if (const int* error = std::get_if<int>(&locked))
        fail(AppendFailure::NotWritable{history.string(), systemMessage(*error)});

    // Under the lock: the chain as the previous append left it, and its generations as they are.
    const std::vector<ChainRef> refs = loadReferences(folder, chain);
    HistoryReading earlier = readHistory(history, refs);
    if (earlier.damaged) fail(AppendFailure::DamagedHistory{(history / earlier.damaged->path).string()});
    const auto next = nextGenerationNumber(history, refs);
    if (!next)
        fail(AppendFailure::ChainUnreadable{chain.string(),
                                            appText("the chain leaves no sequence number for a new generation")});
    const std::int64_t sequence = *next;
    const std::string fileName = generationFileName(sequence, name, hashDate);
    const auto generation = history / fileName;
    const std::string generationRel = std::string(dirName) + "/" + fileName;

    if (::lstat(generation.c_str(), &st) == 0) fail(AppendFailure::NameTaken{generation.string()});

    const auto formerChain = FileIO::readWhole(chain, kMaxChainBytes);
    if (!formerChain) fail(AppendFailure::ChainUnreadable{chain.string(), appText("the chain file could not be read")});

    // The history's ignore patterns only grow, and every path it records stays visible.
    for (const auto& entry : recorded) earlier.recordedRels.insert(entry.rel);
    const std::string data =
        makeGenerationBody(algo, recorded, hashDate, hashDate, std::nullopt, ProcessKind::inPlace,
                           EntryAction::verified, {},
                           generationIgnorePatterns(earlier.newestIgnorePatterns, {}, earlier.recordedRels))
            .text;
    std::error_code ignored;
    if (write(folder, generationRel, data)) {
        std::filesystem::remove(generation, ignored);
        fail(AppendFailure::CouldNotWrite{generation.string()});
    }

    const std::string c4 = c4id(data);
    std::vector<ChainRef> newRefs = refs;
    newRefs.push_back(ChainRef{sequence, fileName, c4});
    if (write(folder, chainRel, chainBody(newRefs))) {
        std::filesystem::remove(generation, ignored);
        fail(AppendFailure::CouldNotWrite{chain.string()});
    }

    if (auto reason = validate(generation, chain, algo, recorded.size(), c4, newRefs)) {
        // The generation goes only once the chain no longer names it.
        if (const std::error_code restore = write(folder, chainRel, *formerChain))
            fail(AppendFailure::RestoreFailed{generation.string(), *reason, chain.string(), restore.message()});
        std::filesystem::remove(generation, ignored);
        fail(AppendFailure::DidNotValidate{generation.string(), *reason});
    }

    return AppendedGeneration{sequence, fileName, generation.string(), c4, static_cast<std::int64_t>(recorded.size())};
}

}  // namespace marlox::ASCMHL
