#include "cardcheck/CardCheckScratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "media/MediaScan.h"
#include "base/AsciiText.h"
#include "text/EngineText.h"
#include "volumes/MountFacts.h"
#include "volumes/MountedVolumes.h"

namespace marlox::CardCheck {

namespace Scratch {
std::string fileName(std::string_view runID) { return fmt::format("{}{}.bin", namePrefix, runID); }
std::string fileName(std::string_view runID, std::int64_t index) {
    return fmt::format("{}{}_{:05d}.bin", namePrefix, runID, index);
}
bool isScratchName(std::string_view name) { return name.starts_with(namePrefix); }
std::filesystem::path root(const std::filesystem::path& volume) { return volume / folderName; }
}  // namespace Scratch

std::string hex(std::uint64_t value) { return fmt::format("{:016x}", value); }

bool MediaCount::requiresNaming() const {
    if (const auto* c = std::get_if<Counted>(&value)) return c->n > 0;
    return true;
}

std::int64_t MediaCount::count() const {
    if (const auto* c = std::get_if<Counted>(&value)) return c->n;
    if (const auto* a = std::get_if<AtLeast>(&value)) return a->n;
    return 0;
}

}  // namespace marlox::CardCheck

namespace marlox::CardCheckRun {
namespace {

std::int64_t capped(unsigned long long blocks, unsigned long long size) {
    constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (size != 0 && blocks > max / size) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(blocks * size);
}

// Removes `name` inside the open folder `parent` without following any link: a link or a file
// is unlinked, a folder is emptied through descriptors opened with O_NOFOLLOW and then removed.
int removeAt(int parent, const char* name, int depth) {
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT ? 0 : errno;
    if (depth > 256) return ELOOP;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    int first = 0;
    for (const std::string& n : names)
        if (const int error = removeAt(::dirfd(dir), n.c_str(), depth + 1); error && !first) first = error;
    ::closedir(dir);
    if (first) return first;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

std::optional<Space> space(const std::filesystem::path& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    Space s;
    s.free = capped(st.f_bavail, st.f_frsize);
    s.total = capped(st.f_blocks, st.f_frsize);
    if (const auto facts = MountFacts::of(path)) {
        s.filesystem = facts->fsType;
        // A FUSE mount's table entry does not say what it serves; the device does.
        if ((s.filesystem == "fuseblk" || s.filesystem == "fuse") && facts->source.starts_with("/dev/")) {
            const auto id = Volumes::fileSystemIdentity("/dev", std::filesystem::path(facts->source).filename().string());
            if (id.type && !id.type->empty()) s.filesystem += "." + *id.type;
        }
    }
    if (s.filesystem.size() > 15) s.filesystem.resize(15);
    return s;
}

bool readsThroughUserspace(std::string_view typeName) {
    const std::string t = AsciiText::lowercased(typeName);
    return t == "fuse" || t == "fuseblk" || t.starts_with("fuse.") || t.starts_with("fuseblk.");
}

std::optional<std::string> filesystemLabel(const std::optional<std::string>& typeName) {
    if (!typeName || typeName->empty()) return std::nullopt;
    std::string t = AsciiText::lowercased(*typeName);
    for (const std::string_view fuse : {"fuseblk.", "fuse."})
        if (t.starts_with(fuse)) t.erase(0, fuse.size());
    if (t == "exfat") return "exFAT";
    if (t == "msdos" || t == "vfat") return "FAT32";
    if (t == "apfs") return "APFS";
    if (t == "hfs") return "HFS+";
    return *typeName;
}

std::error_code removeEntry(const std::filesystem::path& folder, std::string_view name) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    const int error = removeAt(fd, std::string(name).c_str(), 0);
    ::close(fd);
    return {error, std::generic_category()};
}

SweepReport sweep(const std::filesystem::path& volume, const std::function<bool()>& stillIdle) {
    SweepReport report;
    std::error_code ec;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(volume, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) return {};
    for (const std::string& name : names) {
        if (!CardCheck::Scratch::isScratchName(name)) continue;
        if (!stillIdle()) break;
        if (const auto error = removeEntry(volume, name))
            report.failures.push_back(name + ": " + error.message());
        else
            report.removedNames.push_back(name);
    }
    return report;
}

CardCheck::MediaCount countMedia(const std::filesystem::path& path, std::int64_t cap) {
    using CardCheck::MediaCount;
    const auto extensions = MediaScan::allMediaExtensions();
    std::error_code ec;
    std::filesystem::directory_iterator top(path, ec);
    if (ec) return {MediaCount::Unreadable{appText("the card could not be listed")}};
    std::optional<std::string> firstError;
    std::int64_t count = 0;
    std::vector<std::filesystem::path> folders{path};
    while (!folders.empty()) {
        const auto folder = folders.back();
        folders.pop_back();
        std::filesystem::directory_iterator it(folder, ec), end;
        if (ec) {
            if (!firstError) firstError = folder.filename().string() + ": " + ec.message();
            continue;
        }
        for (; it != end; it.increment(ec)) {
            if (ec) {
                if (!firstError) firstError = folder.filename().string() + ": " + ec.message();
                break;
            }
            const std::string name = it->path().filename().string();
            if (name.starts_with(".")) continue;
            std::error_code typeError;
            if (it->symlink_status(typeError).type() == std::filesystem::file_type::directory) {
                folders.push_back(it->path());
                continue;
            }
            if (!extensions.contains(MediaScan::ext(name))) continue;
            if (++count >= cap) return {MediaCount::AtLeast{count}};
        }
    }
    if (firstError) return {MediaCount::Unreadable{*firstError}};
    return {MediaCount::Counted{count}};
}

}  // namespace marlox::CardCheckRun
