#include "sources/Browse.h"

#include <algorithm>
#include <array>

#include "text/NaturalOrder.h"

namespace marlox::Browse {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 7> systemFolderNames{
    ".Spotlight-V100", ".Trashes", ".fseventsd", ".TemporaryItems", ".DocumentRevisions-V100",
    "System Volume Information", "$RECYCLE.BIN"};

BrowseEntry entryFor(const fs::path& folder, const std::string& name, const Reader& read) {
    BrowseEntry entry;
    entry.name = name;
    entry.path = (folder / name).string();
    auto contents = read(entry.path);
    if (std::holds_alternative<std::string>(contents)) {
        entry.unreadable = true;
        return entry;
    }
    for (const auto& item : std::get<std::vector<Item>>(contents)) {
        if (item.name.starts_with('.')) continue;
        if (item.isDirectory.value_or(false)) {
            if (!isSystemFolderName(item.name)) entry.hasSubdirs = true;
            continue;
        }
        ++entry.fileCount;
        entry.byteSize += item.size.value_or(0);
    }
    return entry;
}

std::variant<std::vector<BrowseEntry>, std::string> subfolders(const fs::path& folder, const Reader& read) {
    auto contents = read(folder);
    if (auto* why = std::get_if<std::string>(&contents)) return std::move(*why);
    std::vector<BrowseEntry> entries;
    for (const auto& item : std::get<std::vector<Item>>(contents)) {
        if (item.name.starts_with('.') || isSystemFolderName(item.name)) continue;
        if (!item.isDirectory.value_or(false)) continue;
        entries.push_back(entryFor(folder, item.name, read));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const BrowseEntry& a, const BrowseEntry& b) {
        const int order = NaturalOrder::caseInsensitiveCompare(a.name, b.name);
        // Names equal but for case still come out the same way on every listing.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

}  // namespace

bool isSystemFolderName(std::string_view name) {
    return std::find(systemFolderNames.begin(), systemFolderNames.end(), name) != systemFolderNames.end();
}

std::variant<std::vector<Item>, std::string> readFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return ec.message();
    std::vector<Item> items;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return ec.message();
        Item item;
        item.name = it->path().filename().string();
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (!statusError) {
            item.isDirectory = status.type() == fs::file_type::directory;
            if (status.type() == fs::file_type::regular) {
                std::error_code sizeError;
                const auto size = it->file_size(sizeError);
                if (!sizeError) item.size = static_cast<std::int64_t>(size);
            }
        }
        items.push_back(std::move(item));
    }
    if (ec) return ec.message();
    return items;
}

Listing listing(const std::filesystem::path& folder, const Reader& read) {
    auto result = subfolders(folder, read);
    if (auto* why = std::get_if<std::string>(&result)) return Listing::unreadable(std::move(*why));
    return Listing::entries(std::move(std::get<std::vector<BrowseEntry>>(result)));
}

std::vector<BrowseEntry> listDirs(const std::filesystem::path& folder, const Reader& read) {
    auto result = subfolders(folder, read);
    if (auto* entries = std::get_if<std::vector<BrowseEntry>>(&result)) return std::move(*entries);
    return {};
}

}  // namespace marlox::Browse
