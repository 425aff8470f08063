#include "volumes/DiskIdentity.h"

#include <algorithm>
#include <array>
#include <climits>
#include <set>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fmt/format.h>

#include "base/FileIO.h"

namespace marlox::DiskIdentity {
namespace {

namespace fs = std::filesystem;

// Device-mapper over LUKS over LVM over RAID is four levels; anything deeper is a loop.
constexpr int kMaxStackDepth = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// One to four digits, no leading zero unless it is the single digit 0.
bool isNumber(std::string_view s) {
    if (s.empty() || s.size() > 4 || !std::all_of(s.begin(), s.end(), isDigit)) return false;
    return s.size() == 1 || s[0] != '0';
}

// The longest run of digits at the front of `s`.
std::string_view leadingDigits(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && isDigit(s[n])) ++n;
    return s.substr(0, n);
}

// "<number>" or "<number>p<number>" after a family prefix; the length of the whole-disk part,
// or none.
std::optional<std::size_t> numberedDisk(std::string_view rest) {
    const auto disk = leadingDigits(rest);
    if (!isNumber(disk)) return std::nullopt;
    const auto tail = rest.substr(disk.size());
    if (tail.empty()) return disk.size();
    if (tail[0] == 'p' && isNumber(tail.substr(1))) return disk.size();
    return std::nullopt;
}

std::optional<std::string> lettered(std::string_view name, std::string_view prefix) {
    const auto rest = name.substr(prefix.size());
    std::size_t letters = 0;
    while (letters < rest.size() && isLower(rest[letters])) ++letters;
    if (letters == 0 || letters > 4) return std::nullopt;
    const auto partition = rest.substr(letters);
    if (!partition.empty() && !isNumber(partition)) return std::nullopt;
    return std::string(name.substr(0, prefix.size() + letters));
}

std::optional<std::string> nvme(std::string_view name) {
    // nvme<controller>n<namespace>[p<partition>]
    auto rest = name.substr(4);
    const auto controller = leadingDigits(rest);
    if (!isNumber(controller)) return std::nullopt;
    rest.remove_prefix(controller.size());
    if (rest.empty() || rest[0] != 'n') return std::nullopt;
    const auto length = numberedDisk(rest.substr(1));
    if (!length) return std::nullopt;
    return std::string(name.substr(0, 4 + controller.size() + 1 + *length));
}

// sysfs spells a "/" in a device name as "!" (cciss/c0d0 is cciss!c0d0).
std::string sysfsName(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '/', '!');
    return out;
}

std::string deviceName(const fs::path& sysfsDir) {
    std::string out = sysfsDir.filename().string();
    std::replace(out.begin(), out.end(), '!', '/');
    return out;
}

// Adds the whole disks under one device directory of /sys/devices; false when some member
// cannot be followed, since a partial list would understate the disks involved.
bool collect(const fs::path& device, int depth, std::set<std::string>& disks) {
    if (depth > kMaxStackDepth) return false;
    std::error_code ec;
    const fs::path whole = fs::exists(device / "partition", ec) ? device.parent_path() : device;
    const fs::path slaves = whole / "slaves";
    bool hasMembers = false;
    if (fs::is_directory(slaves, ec)) {
        fs::directory_iterator it(slaves, ec), end;
        if (ec) return false;
        for (; it != end; it.increment(ec)) {
            hasMembers = true;
            const fs::path member = fs::canonical(it->path(), ec);
            if (ec || !collect(member, depth + 1, disks)) return false;
        }
        if (ec) return false;
    }
    if (hasMembers) return true;
    // A device-mapper or RAID volume without members (a zero or error target, a half-built
    // array) is no disk of its own.
    const std::string name = deviceName(whole);
    if (isStackedName(name)) return false;
    disks.insert(name);
    return true;
}

}  // namespace

std::optional<std::string> wholeDiskByName(std::string_view name) {
    // Longer prefixes first: "xvd" before "vd".
    static constexpr std::array<std::string_view, 4> letteredFamilies{"xvd", "sd", "hd", "vd"};
    static constexpr std::array<std::string_view, 6> numberedFamilies{"mmcblk", "loop", "zram", "pmem", "nbd", "rbd"};
    for (const auto prefix : letteredFamilies)
        if (name.starts_with(prefix)) return lettered(name, prefix);
    if (name.starts_with("nvme")) return nvme(name);
    for (const auto prefix : numberedFamilies)
        if (name.starts_with(prefix)) {
            const auto length = numberedDisk(name.substr(prefix.size()));
            if (!length) return std::nullopt;
            return std::string(name.substr(0, prefix.size() + *length));
        }
    return std::nullopt;
}

bool isLoopName(std::string_view wholeDisk) {
    return wholeDisk.starts_with("loop") && isNumber(wholeDisk.substr(4));
}

bool isStackedName(std::string_view name) {
    if (name.starts_with("mapper/") || name.starts_with("md/")) return true;
    if (name.starts_with("dm-")) return isNumber(name.substr(3));
    if (name.starts_with("md")) return numberedDisk(name.substr(2)).has_value();
    return false;
}

std::optional<std::vector<std::string>> DeviceTree::wholeDisksOfEntry(const fs::path& entry) const {
    std::error_code ec;
    const fs::path device = fs::canonical(entry, ec);
    if (ec) return std::nullopt;
    std::set<std::string> disks;
    if (!collect(device, 0, disks)) return std::vector<std::string>{};
    return std::vector<std::string>(disks.begin(), disks.end());
}

std::optional<std::vector<std::string>> DeviceTree::wholeDisks(std::string_view name) const {
    if (name.empty() || name.find("..") != std::string_view::npos) return std::nullopt;
    const fs::path entry = sysRoot_ / "class" / "block" / sysfsName(name);
    std::error_code ec;
    if (fs::exists(entry, ec)) return wholeDisksOfEntry(entry);
    // Names sysfs does not list (mapper/vg-home, md/array, by-id links) are nodes whose
    // device number leads to the kernel's name.
    struct stat st {};
    if (::stat((devRoot_ / name).c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return wholeDisks(st.st_rdev);
    return std::nullopt;
}

std::optional<std::vector<std::string>> DeviceTree::wholeDisks(dev_t device) const {
    const fs::path entry = sysRoot_ / "dev" / "block" / fmt::format("{}:{}", major(device), minor(device));
    std::error_code ec;
    if (!fs::exists(entry, ec)) return std::nullopt;
    return wholeDisksOfEntry(entry);
}

std::optional<fs::path> DeviceTree::backingFile(std::string_view loop) const {
    if (!isLoopName(loop)) return std::nullopt;
    // A path, a " (deleted)" mark and a line feed.
    constexpr std::uintmax_t kCap = PATH_MAX + 16;
    auto text = FileIO::readWhole(sysRoot_ / "class" / "block" / std::string(loop) / "loop" / "backing_file", kCap);
    if (!text) return std::nullopt;
    if (text->ends_with('\n')) text->pop_back();
    if (!text->starts_with('/')) return std::nullopt;
    return fs::path(std::move(*text));
}

std::vector<std::string> wholeDisks(std::string_view name, const DeviceTree& tree) {
    if (auto disks = tree.wholeDisks(name)) return std::move(*disks);
    if (auto disk = wholeDiskByName(name)) return {std::move(*disk)};
    return {};
}

}  // namespace marlox::DiskIdentity
