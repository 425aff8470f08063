#pragma once
// What the system says about the volume a path lives on: the mount-table entry that holds it
// and the figures statvfs gives. Gathering (system calls) is kept apart from reading the mount
// table (text in, entries out), so the decisions built on these facts are tested with tables of
// facts and the reader with sample text. Plain values and pure functions; any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox {

// One line of /proc/self/mountinfo, escapes (\040 and the like) already undone.
struct MountEntry {
    std::int64_t mountID = 0;
    std::int64_t parentID = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string root;          // folder of the mounted file system that appears at mountPoint
    std::string mountPoint;    // relative to this process's root
    std::string options;       // per-mount options, such as "rw,nosuid"
    std::string fsType;        // lower case, such as "ext4" or "fuse.sshfs"
    std::string source;        // "/dev/sdb1", "server:/export", "none"
    std::string superOptions;  // options of the file system itself

    // "ro" among the per-mount or the file-system options.
    bool readOnly() const;
    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

struct MountFacts {
    std::string path;        // the existing folder or file that was examined, links resolved
    std::string fsType;      // lower case; empty when the mount table has no entry for the path
    std::string mountPoint;  // empty when the mount table has no entry for the path
    std::string source;
    bool readOnly = false;
    bool isNetwork = false;
    std::int64_t availableBytes = 0;  // free to an unprivileged writer
    std::int64_t totalBytes = 0;

    friend bool operator==(const MountFacts&, const MountFacts&) = default;

    // The facts of the volume `path` lives on, or of the one it will live on once created (the
    // nearest existing ancestor is examined). Relative paths start at the current folder. None
    // when no ancestor can be examined.
    static std::optional<MountFacts> of(const std::filesystem::path& path);

    // The path itself when it exists (following links), else its closest existing parent; the
    // path is made absolute and "." and ".." are folded first. None when nothing exists.
    static std::optional<std::filesystem::path> nearestExisting(const std::filesystem::path& path);

    // Entries of mountinfo text in table order; malformed lines are left out.
    static std::vector<MountEntry> parseMountInfo(std::string_view text);
    // This process's mount table now; none when it cannot be read.
    static std::optional<std::vector<MountEntry>> mountTable();
    // The entry whose mount point is the longest whole-component prefix of an absolute, resolved
    // path; of equal mount points the later (the one on top). None when nothing matches.
    static std::optional<MountEntry> entryContaining(const std::vector<MountEntry>& entries,
                                                     std::string_view resolvedPath);
    // Network-backed file-system types (NFS, SMB, 9p, Ceph, SSHFS, WebDAV), also as FUSE types.
    static bool isNetworkType(std::string_view fsType);
};

}  // namespace marlox
