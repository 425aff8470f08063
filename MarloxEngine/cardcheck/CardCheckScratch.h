#pragma once
// The scratch items a Card Check leaves at a volume's root while it runs, their removal, the
// free-space answer with the file system's name, and the count of media files that decides
// whether a card may be tested. Removal takes prefix-named entries at the root only and never
// follows a symbolic link (a link with the prefix is itself removed). Plain functions; any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlox::CardCheck {

namespace Scratch {
inline constexpr std::string_view namePrefix = ".marlox-zidodev_cardcheck_";
inline constexpr std::string_view folderName = ".marlox-zidodev_cardcheck_scratch";
std::string fileName(std::string_view runID);
std::string fileName(std::string_view runID, std::int64_t index);  // "…_00007.bin"
bool isScratchName(std::string_view name);
std::filesystem::path root(const std::filesystem::path& volume);
}  // namespace Scratch

// 16 lower-case hex digits.
std::string hex(std::uint64_t value);

// The card's media files: counted completely, at least this many (the cap was reached), or the
// listing failed part-way.
struct MediaCount {
    struct Counted {
        std::int64_t n = 0;
        bool operator==(const Counted&) const = default;
    };
    struct AtLeast {
        std::int64_t n = 0;
        bool operator==(const AtLeast&) const = default;
    };
    struct Unreadable {
        std::string reason;
        bool operator==(const Unreadable&) const = default;
    };
    std::variant<Counted, AtLeast, Unreadable> value;

    bool requiresNaming() const;
    std::int64_t count() const;
    bool operator==(const MediaCount&) const = default;
};

}  // namespace marlox::CardCheck

namespace marlox::CardCheckRun {

struct Space {
    std::int64_t free = 0;   // available to the user
    std::int64_t total = 0;
    std::string filesystem;  // the type name; a FUSE mount's carries the type found on its device
    bool operator==(const Space&) const = default;
};

struct SweepReport {
    std::vector<std::string> removedNames;
    std::vector<std::string> failures;  // "<name>: <reason>"
    bool removedAnything() const { return !removedNames.empty(); }
    bool operator==(const SweepReport&) const = default;
};

// statvfs and the mount table; none when statvfs fails.
std::optional<Space> space(const std::filesystem::path& path);
// "exFAT", "FAT32", "APFS", "HFS+", or the name unchanged; none for none or empty.
std::optional<std::string> filesystemLabel(const std::optional<std::string>& typeName);
// Whether reads on a file system of this type come through caches the program cannot drop.
bool readsThroughUserspace(std::string_view typeName);

// Removes the prefix-named entries directly in the volume root, asking `stillIdle` before each.
SweepReport sweep(const std::filesystem::path& volume, const std::function<bool()>& stillIdle);
// Removes one entry of `folder` (a whole folder without following links, or the link itself);
// empty or the errno of the first failure.
std::error_code removeEntry(const std::filesystem::path& folder, std::string_view name);

// Media files below `path`, hidden entries skipped; stops at `cap`.
CardCheck::MediaCount countMedia(const std::filesystem::path& path, std::int64_t cap);

}  // namespace marlox::CardCheckRun
