#include "io/WorkingLeftovers.h"

#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileIO.h"

namespace marlox::WorkingLeftovers {
namespace {

// The folder below an open root, each component opened without following a link; -1 when
// one is not a folder or cannot be opened.
int openBelow(const std::filesystem::path& root, std::string_view rel) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && !rel.empty()) {
        const std::size_t slash = rel.find('/');
        const std::string component(rel.substr(0, slash));
        rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        const int next = component == ".." ? -1 : ::openat(fd, component.c_str(),
                                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

bool changedBeforeMoment(const struct stat& info, Moment moment) {
    const double changed = static_cast<double>(info.st_ctim.tv_sec) + static_cast<double>(info.st_ctim.tv_nsec) / 1e9;
    return changed < epochSeconds(moment);
}

}  // namespace

std::size_t remove(const std::filesystem::path& root, std::string_view rel, Moment changedBefore) {
    if (rel.find('\0') != std::string_view::npos) return 0;
    const int fd = openBelow(root, rel);
    if (fd < 0) return 0;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    // Listed in full first: a folder changed while it is read may list an entry twice or not at all.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get()))
        if (std::string_view(entry->d_name).starts_with(FileIO::workingNamePrefix)) names.emplace_back(entry->d_name);
    std::size_t removed = 0;
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (!changedBeforeMoment(info, changedBefore)) continue;
        if (::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

}  // namespace marlox::WorkingLeftovers
