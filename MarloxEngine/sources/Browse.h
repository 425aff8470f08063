#pragma once
// The source picker's folder browser: the subfolders of one folder with what lies directly in
// each, leaving out hidden and housekeeping folders. Reads one level only. Blocking file-system
// reads; call off the main thread. Stateless; any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlox {

// One listed subfolder; identified by its path.
struct BrowseEntry {
    std::string name;  // last path component
    std::string path;
    std::int64_t fileCount = 0;  // visible files directly inside, not in subfolders
    std::int64_t byteSize = 0;   // their sizes summed, bytes
    bool hasSubdirs = false;     // holds a visible subfolder that is not a housekeeping folder
    bool unreadable = false;     // its own contents could not be listed; the three above are then empty

    const std::string& id() const { return path; }
    friend bool operator==(const BrowseEntry&, const BrowseEntry&) = default;
};

namespace Browse {

// Folders of the system and of other operating systems that are never listed or counted.
bool isSystemFolderName(std::string_view name);

class Listing {
public:
    static Listing entries(std::vector<BrowseEntry> entries) { return Listing(std::move(entries)); }
    // `description`: the system's reason the folder could not be listed.
    static Listing unreadable(std::string description) { return Listing(std::move(description)); }

    const std::vector<BrowseEntry>* entries() const { return std::get_if<std::vector<BrowseEntry>>(&value_); }
    const std::string* unreadable() const { return std::get_if<std::string>(&value_); }

    friend bool operator==(const Listing&, const Listing&) = default;

private:
    explicit Listing(std::variant<std::vector<BrowseEntry>, std::string> value) : value_(std::move(value)) {}
    std::variant<std::vector<BrowseEntry>, std::string> value_;
};

// One direct entry of a folder as the file system gives it.
struct Item {
    std::string name;
    std::optional<bool> isDirectory;  // a link to a folder is not one; none when unknown
    std::optional<std::int64_t> size;  // bytes; none when unknown
};
// A folder's direct entries, or the system's description of why it cannot be listed.
using Reader = std::function<std::variant<std::vector<Item>, std::string>(const std::filesystem::path&)>;
// The reader over the real file system.
std::variant<std::vector<Item>, std::string> readFolder(const std::filesystem::path& folder);

// The subfolders, sorted by name without regard to case, or why the folder cannot be listed.
Listing listing(const std::filesystem::path& folder, const Reader& read = readFolder);
// The same entries; empty when the folder cannot be listed.
std::vector<BrowseEntry> listDirs(const std::filesystem::path& folder, const Reader& read = readFolder);

}  // namespace Browse
}  // namespace marlox
