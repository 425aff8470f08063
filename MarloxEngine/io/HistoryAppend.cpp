#include "io/HistoryAppend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/FileIO.h"
#include "io/DurableFile.h"
#include "io/LocalSystemCalls.h"
#include "io/UnreadableAside.h"
#include "text/Bidi.h"

namespace marlox::HistoryAppend {

namespace {

std::mutex& processLock() {
    static std::mutex lock;
    return lock;
}

// An exclusive flock on "<file>.lock", held while this lives. A lock file that cannot be made
// leaves the process lock alone in force.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path) {
        fd_ = ::open((path.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

std::optional<std::string> append(const std::filesystem::path& path, std::int64_t maxBytes, Moment now,
                                  const Texts& texts, const std::function<bool(std::string_view text)>& read,
                                  const std::function<std::optional<std::string>()>& updated) {
    const std::lock_guard guard(processLock());
    // The folder first: the lock file lives in it.
    (void)FileIO::makeFolders(path.parent_path(), 0700);
    const FileLock fileLock(path);

    std::optional<std::string> notice;
    if (FileIO::somethingAt(path)) {
        const auto text = FileIO::readWhole(path, maxBytes);
        if (!text || !read(*text)) {
            const std::string name = Bidi::isolated(path.filename().string());
            const auto aside = unreadableAsideURL(path, now);
            if (DurableFile::renameExclusive(path, aside, *LocalSystemCalls::real()) != 0) return texts.notAdded(name);
            notice = texts.keptAside(name, Bidi::isolated(aside.filename().string()));
        }
    }
    if (const auto bytes = updated()) (void)FileIO::writeAtomically(path, *bytes, 0600);
    return notice;
}

}  // namespace marlox::HistoryAppend
