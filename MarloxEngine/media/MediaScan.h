#pragma once
// Finding the media files of a source before any clip is probed: the media extension sets, the
// support class of an extension, per-format notes, and the walk over source roots that makes one
// clip row per media file. The walk reads directory entries and attributes only, never a file's
// contents. Stateless; the sets are built once on first use. Any thread; a scan blocks its
// caller for as long as the walk takes.
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "media/CameraReportModel.h"
#include "text/Clock.h"
#include "text/EngineText.h"

namespace marlox::MediaScan {

using ExtensionSet = std::set<std::string, std::less<>>;

// Lower-case extensions without the dot; no extension is in two sets.
const ExtensionSet& videoExtensions();
const ExtensionSet& brawExtensions();
const ExtensionSet& dngExtensions();
const ExtensionSet& proprietaryRawExtensions();
const ExtensionSet& audioExtensions();
const ExtensionSet& imageSequenceExtensions();
// The union of the six sets, made on each call.
ExtensionSet allMediaExtensions();

// Housekeeping names the walk never enters or lists (besides every name starting with ".").
inline constexpr std::array<std::string_view, 6> systemNames{
    ".DS_Store", ".Spotlight-V100", ".Trashes", ".fseventsd", "$RECYCLE.BIN", "System Volume Information"};

// Lower-cased extension of the last path component; "" when there is none.
std::string ext(std::string_view path);
ClipSupport classify(std::string_view ext);
std::optional<EngineText> noteText(ClipSupport support);
// English rendering of noteText.
std::optional<std::string> note(ClipSupport support);
bool isMediaFile(std::string_view path);
bool isSystemName(std::string_view name);

// The reel token a name starts with: a letter and three digits, then the end or one of
// "_", "-", "C", "c", "." or a blank; upper-cased. "A001_C002" gives "A001", "C0001" nothing.
std::optional<std::string> reelToken(std::string_view name);

// What the walk learns about one item without opening it. A field the file system does not
// give is absent.
struct FileAttributes {
    std::optional<bool> isRegularFile;
    std::optional<std::int64_t> size;
    std::optional<Moment> created;
    std::optional<Moment> modified;
};

struct FolderItem {
    std::string name;          // one path component, bytes as stored
    bool isDirectory = false;  // a real folder; a link to one is not followed
};

// The file-system reads the walk makes; tests stand in for single answers. Implementations
// are called from the scanning thread only.
class ScanFileSystem {
public:
    virtual ~ScanFileSystem() = default;
    // The folder's direct entries, or the system's description of why it cannot be listed.
    virtual std::variant<std::vector<FolderItem>, std::string> list(const std::filesystem::path& folder) const;
    // None when the item's attributes cannot be read.
    virtual std::optional<FileAttributes> attributes(const std::filesystem::path& item) const;
};

// Walks each root depth first and returns the clips grouped into days and reels, image
// sequences folded into one row each. `scanFailures` is always present, in the order met.
CameraReportModel scan(const std::vector<std::filesystem::path>& roots);
CameraReportModel scan(const std::vector<std::filesystem::path>& roots, const ScanFileSystem& fileSystem);

}  // namespace marlox::MediaScan
