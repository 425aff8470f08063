#include "naming/ContentDate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "naming/PassedOverNames.h"

namespace marlox::Tokens {
namespace {

Moment modificationTime(const struct stat& st) {
    return momentFromEpoch(static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
}

std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

// Opens a folder for listing; below the source a symbolic link is never followed.
DirHandle openFolder(const FolderOpener& opener, const std::string& path, bool followLink, struct stat& st) {
    const int fd = opener(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return DirHandle(nullptr, ::closedir);
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return DirHandle(nullptr, ::closedir);
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return DirHandle(dir, ::closedir);
}

}  // namespace

OldestMTime oldestMTimeChecked(const std::filesystem::path& source, const IgnoreRules& ignore) {
    return oldestMTimeChecked(source, ignore, [](const std::string& path, int flags) { return ::open(path.c_str(), flags); });
}

OldestMTime oldestMTimeChecked(const std::filesystem::path& source, const IgnoreRules& ignore,
                               const FolderOpener& opener) {
    OldestMTime result;
    const bool filter = ignore.isActive();
    std::set<std::pair<dev_t, ino_t>> entered;
    std::vector<std::string> pending{source.string()};
    bool atSource = true;

    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        struct stat folderStat {};
        DirHandle dir = openFolder(opener, folder, atSource, folderStat);
        if (!dir) {
            result.unreadable = true;
            if (atSource) return result;
            continue;
        }
        atSource = false;
        // A second way into a folder already walked (a bind mount of a parent) would loop.
        if (!entered.emplace(folderStat.st_dev, folderStat.st_ino).second) continue;

        errno = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (PassedOverNames::isPassedOver(name)) continue;

            // One lstat gives both the kind and the date; links are judged as links.
            struct stat st {};
            const bool known = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (!known || !S_ISREG(st.st_mode)) {
                const bool isFolder = known ? S_ISDIR(st.st_mode) : entry->d_type == DT_DIR;
                if (isFolder) pending.push_back(join(folder, name));
            } else if (!filter || ignore.shouldCopy(name)) {
                const Moment modified = modificationTime(st);
                if (!result.date || modified < *result.date) result.date = modified;
            }
            errno = 0;
        }
        if (errno != 0) result.unreadable = true;
    }
    return result;
}

std::optional<Moment> oldestMTime(const std::filesystem::path& source) {
    return oldestMTimeChecked(source, IgnoreRules::none).date;
}

}  // namespace marlox::Tokens
