#include "volumes/MountFacts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "base/AsciiText.h"
#include "base/FileIO.h"

namespace marlox {
namespace {

namespace fs = std::filesystem;

// The mount table of a machine with thousands of container mounts stays well below this.
constexpr std::uintmax_t kMountInfoCap = 16 * 1024 * 1024;

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, line feed and backslash in paths as a backslash and three
// octal digits; any other backslash stays as it is.
std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Fields separated by single spaces; an empty field (an empty mount source) is kept.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return fields;
}

template <typename Int> bool readNumber(std::string_view s, Int& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool hasOption(std::string_view options, std::string_view wanted) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = options.find(',', start);
        if (options.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start) == wanted)
            return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
}

std::optional<MountEntry> parseLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto fields = splitFields(line);
    // Six fixed fields, optional tagged fields, the lone "-", then three more.
    const auto dash = std::find(fields.begin() + std::min<std::ptrdiff_t>(6, std::ssize(fields)), fields.end(), "-");
    if (fields.size() < 10 || dash == fields.end() || fields.end() - dash < 4) return std::nullopt;

    MountEntry e;
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    if (!readNumber(fields[0], e.mountID) || !readNumber(fields[1], e.parentID) || colon == std::string_view::npos ||
        !readNumber(device.substr(0, colon), e.major) || !readNumber(device.substr(colon + 1), e.minor))
        return std::nullopt;
    e.root = unescape(fields[3]);
    e.mountPoint = unescape(fields[4]);
    if (!e.mountPoint.starts_with('/')) return std::nullopt;
    e.options = std::string(fields[5]);
    e.fsType = AsciiText::lowercased(unescape(dash[1]));
    e.source = unescape(dash[2]);
    e.superOptions = unescape(dash[3]);
    return e;
}

bool isWithin(std::string_view path, std::string_view mountPoint) {
    if (mountPoint == "/") return path.starts_with('/');
    return path.starts_with(mountPoint) && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

std::int64_t bytesOf(fsblkcnt_t blocks, unsigned long blockSize) {
    const auto product = static_cast<unsigned __int128>(blocks) * blockSize;
    return product > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(product);
}

}  // namespace

bool MountEntry::readOnly() const { return hasOption(options, "ro") || hasOption(superOptions, "ro"); }

std::vector<MountEntry> MountFacts::parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (auto e = parseLine(text.substr(start, end - start))) entries.push_back(std::move(*e));
        start = end + 1;
    }
    return entries;
}

std::optional<MountEntry> MountFacts::entryContaining(const std::vector<MountEntry>& entries,
                                                      std::string_view resolvedPath) {
    const MountEntry* best = nullptr;
    for (const auto& e : entries)
        if (isWithin(resolvedPath, e.mountPoint) && (!best || e.mountPoint.size() >= best->mountPoint.size()))
            best = &e;
    if (!best) return std::nullopt;
    return *best;
}

bool MountFacts::isNetworkType(std::string_view fsType) {
    static constexpr std::array<std::string_view, 10> network{"nfs",  "nfs4",  "cifs",  "smb3",      "smbfs",
                                                              "9p",   "ceph",  "sshfs", "ceph-fuse", "davfs"};
    const std::string type = AsciiText::lowercased(fsType);
    std::string_view name = type;
    // A FUSE file system shows as "fuse.<name>" ("fuse.sshfs", "fuse.ceph-fuse").
    if (name.starts_with("fuse.")) name.remove_prefix(5);
    return std::find(network.begin(), network.end(), name) != network.end();
}

std::optional<fs::path> MountFacts::nearestExisting(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    fs::path p = path.is_absolute() ? path : fs::current_path(ec) / path;
    if (ec) return std::nullopt;
    p = p.lexically_normal();
    for (;;) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) return p;
        const fs::path parent = p.parent_path();
        if (parent.empty() || parent == p) return std::nullopt;
        p = parent;
    }
}

std::optional<MountFacts> MountFacts::of(const fs::path& path) {
    const auto existing = nearestExisting(path);
    if (!existing) return std::nullopt;
    char resolved[PATH_MAX];
    if (!::realpath(existing->c_str(), resolved)) return std::nullopt;

    struct statvfs sv {};
    int rc;
    do rc = ::statvfs(resolved, &sv);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::nullopt;

    MountFacts facts;
    facts.path = resolved;
    facts.readOnly = (sv.f_flag & ST_RDONLY) != 0;
    const unsigned long blockSize = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    facts.availableBytes = bytesOf(sv.f_bavail, blockSize);
    facts.totalBytes = bytesOf(sv.f_blocks, blockSize);

    // Without a readable mount table the volume is still examined; it just has no name.
    if (const auto table = mountTable()) {
        if (const auto entry = entryContaining(*table, facts.path)) {
            facts.fsType = entry->fsType;
            facts.mountPoint = entry->mountPoint;
            facts.source = entry->source;
            facts.readOnly = facts.readOnly || entry->readOnly();
            facts.isNetwork = isNetworkType(entry->fsType);
        }
    }
    return facts;
}

std::optional<std::vector<MountEntry>> MountFacts::mountTable() {
    const auto text = FileIO::readWhole("/proc/self/mountinfo", kMountInfoCap);
    if (!text) return std::nullopt;
    return parseMountInfo(*text);
}

}  // namespace marlox
