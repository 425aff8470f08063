#include "naming/CounterScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

namespace marlox::Tokens {
namespace {

constexpr std::string_view kCounterToken = "{Counter}";

struct Placement {
    int depthLimit;
    std::string prefix;
};

Placement placement(const std::optional<std::string>& folderFormat, int maxDepth) {
    if (folderFormat) {
        int index = 0;
        std::size_t start = 0;
        const std::string_view format = *folderFormat;
        while (start <= format.size()) {
            std::size_t end = format.find('/', start);
            if (end == std::string_view::npos) end = format.size();
            if (end > start) {
                const std::string_view piece = format.substr(start, end - start);
                if (const std::size_t at = piece.find(kCounterToken); at != std::string_view::npos) {
                    const std::string_view before = piece.substr(0, at);
                    return {index, before.find('{') == std::string_view::npos ? std::string(before) : std::string()};
                }
                ++index;
            }
            start = end + 1;
        }
    }
    return {std::max(maxDepth, 0), std::string()};
}

struct Entry {
    std::string name;
    bool isFolder;  // a real folder: a link to one is not followed
};

// All entries of a folder, hidden ones included; none when it cannot be listed.
std::optional<std::vector<Entry>> list(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::string(name), isFolder});
        errno = 0;
    }
    if (errno != 0) return std::nullopt;
    return entries;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

std::optional<std::int64_t> leadingCounter(std::string_view name) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits < 1 || digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (name[i] - '0');
    if (value <= 0) return std::nullopt;
    if (digits == 8 && value >= 19000000 && value <= 29999999) {
        const std::int64_t month = value / 100 % 100, day = value % 100;
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31) return std::nullopt;  // a yyyymmdd folder
    }
    return value;
}

CounterScan scanCounterDetailed(const std::vector<std::string>& destRoots, const std::optional<std::string>& folderFormat,
                                int maxDepth, int budget) {
    const Placement where = placement(folderFormat, maxDepth);
    CounterScan scan;
    int remaining = budget;

    for (const std::string& root : destRoots) {
        if (root.find("://") != std::string::npos) {
            scan.unreadableRoots.push_back(root);
            continue;
        }
        std::vector<std::string> level{root};
        for (int depth = 0; depth <= where.depthLimit && !level.empty(); ++depth) {
            std::vector<std::string> nextLevel;
            bool stopped = false;
            for (const std::string& folder : level) {
                if (remaining <= 0) {
                    stopped = true;
                    break;
                }
                --remaining;
                const auto entries = list(folder);
                if (!entries) {
                    scan.unreadableRoots.push_back(folder);
                    continue;
                }
                for (const Entry& entry : *entries) {
                    std::string_view name = entry.name;
                    if (!where.prefix.empty()) {
                        if (!name.starts_with(where.prefix)) name = {};
                        else name.remove_prefix(where.prefix.size());
                    }
                    if (const auto number = leadingCounter(name)) {
                        scan.highest = std::max(scan.highest, *number);
                        scan.sawNumbered = true;
                    }
                    if (depth < where.depthLimit && entry.isFolder) nextLevel.push_back(join(folder, entry.name));
                }
            }
            if (stopped || remaining < 1) {
                scan.truncated = true;
                break;
            }
            level = std::move(nextLevel);
        }
    }
    scan.next = scan.highest + 1;
    return scan;
}

std::int64_t scanCounter(const std::vector<std::string>& destRoots, const std::optional<std::string>& folderFormat,
                         int maxDepth) {
    return scanCounterDetailed(destRoots, folderFormat, maxDepth, 20000).next;
}

}  // namespace marlox::Tokens
