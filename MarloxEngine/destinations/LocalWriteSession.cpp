#include "destinations/LocalWriteSession.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include "destinations/LocalFS.h"
#include "io/CopyPipeline.h"
#include "io/DurableFile.h"
#include "text/Bidi.h"

namespace marlox {
namespace {

EngineText commitReason(int error) {
    switch (error) {
    case EEXIST: return EngineText("a file appeared at that path while this one was being written; it was left in place", {});
    case EXDEV: return EngineText("the destination directory changed volume mid-copy", {});
    case EISDIR:
    case ENOTEMPTY:
        return EngineText("a directory already occupies that path, refusing to replace it, because removing it could "
                          "destroy footage delivered there earlier",
                          {});
    case ENOSPC: return EngineText("the destination ran out of space", {});
    default: return EngineText::verbatim(fmt::format("errno {}", error));
    }
}

}  // namespace

LocalWriteSession::LocalWriteSession(Opened opened)
    : rel_(std::move(opened.rel)),
      src_(std::move(opened.src)),
      dest_(std::move(opened.dest)),
      temp_(std::move(opened.temp)),
      output_(opened.output),
      preserveExtendedAttributes_(opened.preserveExtendedAttributes),
      xattrWarnings_(std::move(opened.xattrWarnings)),
      replacesOccupant_(opened.replacesOccupant),
      behind_(opened.uncached && opened.writeBehind),
      uncached_(opened.uncached),
      calls_(opened.calls ? std::move(opened.calls) : LocalSystemCalls::real()) {}

LocalWriteSession::~LocalWriteSession() { closeOutput(); }

void LocalWriteSession::write(std::string_view data) {
    writeRange(reinterpret_cast<const std::byte*>(data.data()), data.size());
}

void LocalWriteSession::write(std::span<const std::byte> bytes) {
    if (!bytes.data() || bytes.empty()) return;
    writeRange(bytes.data(), bytes.size());
}

void LocalWriteSession::writeRange(const std::byte* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = calls_->write(output_, bytes, count);
        if (written > 0) {
            if (behind_) writeBehind(offset_, written);
            bytes += written;
            count -= static_cast<std::size_t>(written);
            offset_ += written;
            continue;
        }
        const int error = written == 0 ? EIO : errno;
        if (written < 0 && error == EINTR) continue;
        throw PosixError(error, shownPath());
    }
}

void LocalWriteSession::writeBehind(std::int64_t start, std::int64_t length) {
    // A failed write-back answered here is not answered again by the commit's flush, so it is
    // thrown here.
    const auto failed = [this](int error) {
        // A volume without early write-back leaves the work to the commit's flush.
        if (error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP) {
            behind_ = false;
            return;
        }
        throw PosixError(error, shownPath());
    };
    if (calls_->syncFileRange(output_, start, length, SYNC_FILE_RANGE_WRITE) != 0) return failed(errno);
    if (behindLength_ > 0) {
        constexpr unsigned wait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        if (calls_->syncFileRange(output_, behindStart_, behindLength_, wait) != 0) return failed(errno);
        // Clean now; dropped so that the file never crowds the cache.
        calls_->fadvise(output_, behindStart_, behindLength_, POSIX_FADV_DONTNEED);
    }
    behindStart_ = start;
    behindLength_ = length;
}

void LocalWriteSession::commit() {
    finish();
    flush();
    publish();
}

void LocalWriteSession::finish() {
    const LocalSystemCalls& calls = *calls_;
    // The time is the entry's own, the permissions its target's: one lookup serves both unless
    // the source is a link.
    struct stat own {};
    const bool haveOwn = calls.lstat(src_.c_str(), &own) == 0;
    struct stat attributes = own;
    const bool haveAttributes =
        haveOwn && !S_ISLNK(own.st_mode) ? true : calls.stat(src_.c_str(), &attributes) == 0;

    // The access time stays as it is, but is passed explicitly: FUSE exFAT ignores a new
    // modification time sent with an omitted access time.
    struct timespec accessed {0, UTIME_OMIT};
    if (struct stat current {}; calls.fstat(output_, &current) == 0) accessed = current.st_atim;
    bool timed = false;
    if (haveOwn) {
        const struct timespec times[2] = {accessed, own.st_mtim};
        timed = calls.futimens(output_, times) == 0;
    }
    if (!timed && haveAttributes) {
        const struct timespec times[2] = {accessed, attributes.st_mtim};
        const std::string path = nameless() ? "/proc/self/fd/" + std::to_string(output_) : temp_.string();
        calls.utimens(path.c_str(), times);
    }
    // Before the permissions: a read-only mode would refuse the attributes. A file is made
    // without a name only when its source has none to carry.
    if (preserveExtendedAttributes_ && !nameless())
        Xattr::carry(src_.string(), temp_.string(), rel_, xattrWarnings_.get(), calls.attributes);
    // Owner and group stay the writer's.
    if (haveAttributes) calls.fchmod(output_, attributes.st_mode & 07777);
}

void LocalWriteSession::flush() { LocalFS::fileFlush(output_, rel_, *calls_); }

void LocalWriteSession::publish() {
    const LocalSystemCalls& calls = *calls_;
    // Clean pages now: dropping them makes the read-back come from the medium.
    if (uncached_) calls.fadvise(output_, 0, 0, POSIX_FADV_DONTNEED);

    const auto refused = [this](int error) {
        return SimpleDestError("cannot put %@ into place: %@",
                               std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel_), commitReason(error)});
    };
    // A file without a name is named while it is open: closed first, it would be gone. Its bytes
    // are on the medium already, so closing it has nothing left to report.
    if (nameless()) {
        const int error = rename();
        closeOutput();
        if (error) throw refused(error);
        published_ = true;
        return;
    }
    const int fd = std::exchange(output_, -1);
    if (calls.close(fd) != 0) throw PosixError(errno, temp_.string());
    if (const int error = rename()) throw refused(error);
    published_ = true;
}

int LocalWriteSession::rename() {
    if (nameless()) return calls_->linkNameless(output_, dest_.c_str()) == 0 ? 0 : errno;
    if (!replacesOccupant_) return DurableFile::renameExclusive(temp_, dest_, *calls_);
    return calls_->rename(temp_.c_str(), dest_.c_str()) == 0 ? 0 : errno;
}

void LocalWriteSession::abandon() noexcept {
    if (published_) return;
    closeOutput();
    if (!nameless()) calls_->unlink(temp_.c_str());
}

void LocalWriteSession::closeOutput() noexcept {
    // Closed once only: the number may belong to another file afterwards.
    if (const int fd = std::exchange(output_, -1); fd >= 0) calls_->close(fd);
}

}  // namespace marlox
