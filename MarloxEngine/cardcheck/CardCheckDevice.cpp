#include "cardcheck/CardCheckDevice.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/FileIO.h"
#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox {
namespace {

// A write-back error answered once may not be answered again: after one, a second flush can
// report success for data that never reached the medium, so fsync stands in only for a
// fdatasync the file system does not offer.
bool unsupported(int error) { return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

std::string nameOf(const std::filesystem::path& volume) {
    const auto name = volume.filename().empty() ? volume.parent_path().filename() : volume.filename();
    return name.string();
}

}  // namespace

CardCheckPosixDevice::CardCheckPosixDevice(std::filesystem::path volume, std::string runID,
                                           std::optional<CardCheckRun::Space> spaceOverride,
                                           std::shared_ptr<const LocalSystemCalls> calls)
    : volume_(std::move(volume)), runID_(std::move(runID)), spaceOverride_(std::move(spaceOverride)),
      calls_(std::move(calls)) {}

std::optional<CardCheckRun::Space> CardCheckPosixDevice::space() {
    if (spaceOverride_) return spaceOverride_;
    return CardCheckRun::space(volume_);
}

std::optional<std::string> CardCheckPosixDevice::prepare() {
    std::error_code ec;
    std::vector<std::string> leftovers;
    for (std::filesystem::directory_iterator it(volume_, ec), end; !ec && it != end; it.increment(ec))
        if (const auto name = it->path().filename().string(); CardCheck::Scratch::isScratchName(name))
            leftovers.push_back(name);
    for (const std::string& name : leftovers) (void)CardCheckRun::removeEntry(volume_, name);

    const auto root = CardCheck::Scratch::root(volume_);
    if (const auto error = FileIO::makeFolders(root, 0700))
        return appText("the scratch folder could not be created on %@: %@",
                       {Bidi::isolated(nameOf(volume_)), error.message()});
    // Reads through FUSE come from caches this process cannot drop, whatever flags it uses.
    if (const auto s = CardCheckRun::space(volume_); s && CardCheckRun::readsThroughUserspace(s->filesystem))
        readsBypassCache_ = false;
    return std::nullopt;
}

std::filesystem::path CardCheckPosixDevice::path(std::int64_t file) const {
    return CardCheck::Scratch::root(volume_) / CardCheck::Scratch::fileName(runID_, file);
}

CardCheckDevice::Opened CardCheckPosixDevice::create(std::int64_t file) {
    const auto p = path(file);
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = calls_->open(p.c_str(), flags | O_DIRECT, 0600);
    // A file system without direct I/O: the writes go through the cache, the barrier flushes them.
    if (fd < 0 && errno == EINVAL) fd = calls_->open(p.c_str(), flags, 0600);
    if (fd < 0) return {-1, errno};
    createdPaths_.push_back(p.string());
    openPaths_[fd] = p.string();
    return {fd, 0};
}

CardCheckDevice::Transferred CardCheckPosixDevice::write(int handle, std::span<const std::uint8_t> bytes,
                                                         std::int64_t position) {
    ssize_t n = ::pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(position));
    if (n < 0 && errno == EINVAL) {
        // Direct writes need whole logical blocks and aligned memory; go on through the cache.
        const int flags = calls_->fcntl(handle, F_GETFL, 0);
        if (flags >= 0 && (flags & O_DIRECT) && calls_->fcntl(handle, F_SETFL, flags & ~O_DIRECT) == 0)
            n = ::pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(position));
        else
            errno = EINVAL;
    }
    if (n < 0) return {n, errno};
    if (static_cast<std::size_t>(n) < bytes.size()) return {n, ENOSPC};
    return {n, 0};
}

std::optional<std::string> CardCheckPosixDevice::barrier(int handle) {
    if (calls_->fdatasync(handle) == 0) return std::nullopt;
    const int first = errno;
    if (unsupported(first)) {
        if (calls_->fsync(handle) == 0) return std::nullopt;
        return EngineText("the written blocks could not be flushed to the device (fdatasync errno %lld, fsync errno "
                          "%lld). Nothing read back after this could be trusted, so nothing was.",
                          {first, errno})
            .app();
    }
    return EngineText("the written blocks could not be flushed to the device (fdatasync errno %lld). Nothing read "
                      "back after this could be trusted, so nothing was.",
                      {first})
        .app();
}

void CardCheckPosixDevice::close(int handle) {
    if (const auto it = openPaths_.find(handle); it != openPaths_.end()) {
        struct stat st {};
        if (calls_->fstat(handle, &st) == 0) closedSizes_[it->second] = st.st_size;
        openPaths_.erase(it);
    }
    calls_->close(handle);
}

void CardCheckPosixDevice::dropCache(int fd) {
    calls_->fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat st {};
    if (calls_->fstat(fd, &st) != 0) return;
    std::int64_t resident = residentPages(fd, st.st_size);
    if (resident > 0) {
        // Pages still under write-back are not dropped; once more after they are written.
        calls_->fsync(fd);
        calls_->fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        resident = residentPages(fd, st.st_size);
    }
    if (resident > 0) residentPagesSeen_ += resident;
}

CardCheckDevice::Opened CardCheckPosixDevice::openForReadBack(std::int64_t file) {
    const auto p = path(file);
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
    int fd = calls_->open(p.c_str(), flags | O_DIRECT, 0);
    if (fd < 0 && errno == EINVAL) {
        fd = calls_->open(p.c_str(), flags, 0);
        if (fd >= 0) {
            readsBypassCache_ = false;
            dropCache(fd);
        }
    }
    if (fd < 0) return {-1, errno};
    if (!readsBypassCache_) dropCache(fd);
    return {fd, 0};
}

CardCheckDevice::Transferred CardCheckPosixDevice::read(int handle, std::span<std::uint8_t> into,
                                                        std::int64_t position) {
    std::size_t done = 0;
    bool direct = true;
    while (done < into.size()) {
        const ssize_t n = ::pread(handle, into.data() + done, into.size() - done, static_cast<off_t>(position) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL && direct) {
            // A length or offset the medium cannot take directly: the rest comes through the
            // cache, dropped first, and the reads no longer count as bypassing it.
            direct = false;
            const int flags = calls_->fcntl(handle, F_GETFL, 0);
            if (flags >= 0 && (flags & O_DIRECT) && calls_->fcntl(handle, F_SETFL, flags & ~O_DIRECT) == 0) {
                readsBypassCache_ = false;
                dropCache(handle);
                continue;
            }
            errno = EINVAL;
        }
        if (n < 0) return {-1, errno};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return {static_cast<std::int64_t>(done), 0};
}

std::optional<std::string> CardCheckPosixDevice::cleanUp() {
    std::vector<std::string> failures;
    for (const std::string& p : createdPaths_) {
        struct stat st {};
        if (calls_->lstat(p.c_str(), &st) != 0) continue;
        if (calls_->unlink(p.c_str()) != 0)
            failures.push_back(std::filesystem::path(p).filename().string() + ": " + std::error_code(errno, std::generic_category()).message());
    }
    ::rmdir(CardCheck::Scratch::root(volume_).c_str());
    if (failures.empty()) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < failures.size() && i < 3; ++i) text += (i ? "; " : "") + failures[i];
    if (failures.size() > 3) text += " (+" + std::to_string(failures.size() - 3) + " more)";
    return text;
}

std::int64_t CardCheckPosixDevice::residentPages(int fd, std::int64_t length) {
    if (length <= 0) return 0;
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> vec(static_cast<std::size_t>((length + page - 1) / page));
    std::int64_t resident = -1;
    if (::mincore(mapped, static_cast<std::size_t>(length), vec.data()) == 0) {
        resident = 0;
        for (const unsigned char v : vec) resident += v & 1;
    }
    ::munmap(mapped, static_cast<std::size_t>(length));
    return resident;
}

}  // namespace marlox
