#include "verify/FolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/ConcurrentPerform.h"
#include "base/PathText.h"
#include "base/Utf8.h"
#include "copy/SourceScan.h"
#include "hashlists/ASCMHLIgnore.h"
#include "io/FileHashing.h"
#include "naming/PassedOverNames.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"
#include "volumes/DeviceRegistry.h"

namespace marlox::VerifyFolder {

namespace fs = std::filesystem;
using CopyEngine::EntryFacts;
using CopyEngine::ScanFileManager;

namespace {

std::string childRel(const std::string& prefix, std::string_view name) {
    return prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
}

std::string failureLine(std::string_view rel, std::string_view key, std::vector<LocalizedPayload::Arg> args = {}) {
    args.insert(args.begin(), Bidi::isolated(rel));
    return EngineText(std::string(key), std::move(args)).app();
}

struct Walker {
    const ScanFileManager& fileManager;
    FolderWalk& out;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ancestors;

    void folder(const fs::path& path, const std::string& prefix, bool isRoot) {
        const ScanFileManager::Listing listing = fileManager.list(path.string(), isRoot);
        if (listing.error != 0) {
            out.failures.push_back(failureLine(prefix.empty() ? "." : prefix, "%@: directory could not be read: %@",
                                               {systemText(listing.error)}));
            return;
        }
        std::map<std::string, std::vector<const CopyEngine::ScanEntry*>> byText;
        for (const auto& entry : listing.entries) {
            if (PassedOverNames::isPassedOver(entry.name)) continue;
            if (!Utf8::isValid(entry.name)) {
                out.failures.push_back(failureLine(childRel(prefix, Utf8::escaped(entry.name)),
                                                   "%@: the name is not valid UTF-8 text, so the entry was not read"));
                continue;
            }
            byText[UnicodeText::nfc(entry.name)].push_back(&entry);
        }
        for (const auto& [text, entries] : byText) {
            if (entries.size() > 1) {
                std::string names;
                for (const auto* entry : entries) {
                    if (!names.empty()) names += ", ";
                    names += Bidi::isolated(childRel(prefix, entry->name));
                }
                out.failures.push_back(EngineText("%@: these entries have one name written in different Unicode "
                                                  "forms, so none of them was read",
                                                  {names})
                                           .app());
                continue;
            }
            visit(path, prefix, *entries.front());
        }
    }

    void visit(const fs::path& path, const std::string& prefix, const CopyEngine::ScanEntry& entry) {
        const std::string_view name = entry.name;
        const std::string rel = childRel(prefix, name);
        if (!entry.facts) {
            out.failures.push_back(failureLine(rel, "%@: entry could not be inspected"));
            return;
        }
        const EntryFacts& facts = *entry.facts;
        switch (facts.kind) {
        case EntryFacts::Kind::folder: {
            const std::pair identity{facts.device, facts.inode};
            if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
                out.failures.push_back(failureLine(
                    rel, "%@: this folder is one of the folders that contain it (a bind mount), so it was not read again"));
                return;
            }
            ancestors.push_back(identity);
            out.folders.push_back(rel);
            folder(path / std::string(name), rel, false);
            ancestors.pop_back();
            return;
        }
        case EntryFacts::Kind::regularFile:
            add({rel, std::max<std::int64_t>(facts.size.value_or(0), 0), EntryKind::regularFile});
            return;
        case EntryFacts::Kind::symbolicLink: add({rel, 0, EntryKind::symbolicLink}); return;
        default: add({rel, 0, EntryKind::other}); return;
        }
    }

    void add(WalkedFile file) {
        const auto& patterns = ASCMHL::sideFileIgnorePatterns();
        const bool side = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
            return ASCMHL::ignorePatternMatches(pattern, file.rel);
        });
        std::string key = pathKey(file.rel);
        (side ? out.sideFiles : out.files)[std::move(key)] = std::move(file);
    }
};

}  // namespace

std::string pathKey(std::string_view rel) { return UnicodeText::nfc(rel); }

FolderWalk walkFolder(const fs::path& root) { return walkFolder(root, ScanFileManager::shared()); }

FolderWalk walkFolder(const fs::path& root, const ScanFileManager& fileManager) {
    FolderWalk out;
    Walker walker{fileManager, out, {}};
    struct stat info {};
    if (::stat(root.c_str(), &info) == 0) walker.ancestors.emplace_back(info.st_dev, info.st_ino);
    walker.folder(root, "", true);
    return out;
}

std::string relativePath(const fs::path& path, const fs::path& root) {
    const std::string p = PathText::withoutTrailingSlashes(path.lexically_normal().string());
    std::string r = PathText::withoutTrailingSlashes(root.lexically_normal().string());
    if (p == r) return "";
    if (!r.ends_with('/')) r += '/';
    if (p.starts_with(r)) return p.substr(r.size());
    return fs::path(p).filename().string();
}

std::string notReadSentence(EntryKind kind) {
    if (kind == EntryKind::symbolicLink) return EngineText("symbolic link: not followed, so it was not read", {}).app();
    return EngineText("not a regular file, so it was not read", {}).app();
}

NameListing listNames(const fs::path& folder, bool includeHidden) {
    const ScanFileManager::Listing listing = ScanFileManager::shared().list(folder.string(), true);
    NameListing names;
    names.error = listing.error;
    for (const auto& entry : listing.entries)
        if (includeHidden || !entry.name.starts_with('.')) names.names.push_back(entry.name);
    return names;
}

std::string systemText(int error) {
    if (const char* description = ::strerrordesc_np(error)) return description;
    return fmt::format("Unknown error {}", error);
}

StorageMedium storageMedium(const std::optional<MountFacts>& mount, std::optional<std::pair<unsigned, unsigned>> device,
                            const DeviceRegistry& registry) {
    if (!mount) return StorageMedium::unknown;
    if (mount->isNetwork || MountFacts::isNetworkType(mount->fsType)) return StorageMedium::network;
    std::optional<DeviceRecord> record;
    if (mount->source.starts_with("/dev/")) {
        std::error_code ec;
        std::string node = fs::weakly_canonical(mount->source, ec).string();
        if (ec || !node.starts_with("/dev/")) node = mount->source;
        record = registry.lookup(std::string_view(node).substr(5));
    }
    if (!record && device)
        if (const auto name = registry.nameOf(device->first, device->second)) record = registry.lookup(*name);
    if (!record) return StorageMedium::unknown;
    const auto it = record->deviceCharacteristics.find("Medium Type");
    if (it == record->deviceCharacteristics.end()) return StorageMedium::unknown;
    const auto* text = std::get_if<std::string>(&it->second);
    if (text && *text == "Solid State") return StorageMedium::solidState;
    if (text && *text == "Rotational") return StorageMedium::rotational;
    return StorageMedium::unknown;
}

StorageMedium storageMedium(const fs::path& path) {
    std::optional<std::pair<unsigned, unsigned>> device;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) device = std::pair{::major(info.st_dev), ::minor(info.st_dev)};
    return storageMedium(MountFacts::of(path), device, DeviceRegistry::system());
}

int hashWidth(StorageMedium medium) { return medium == StorageMedium::solidState ? 3 : 1; }

HashOutcome hashOne(const fs::path& file, ChecksumKind kind, bool noCache) {
    const Hashing::DigestResult result = Hashing::digestRegularFile(file, kind, noCache);
    if (result.ok()) return {result.digest, {}};
    const int error = result.failure->code.value();
    return {std::nullopt, fmt::format("{} (errno {})", systemText(error), error)};
}

std::vector<HashOutcome> hashBatch(const std::vector<std::pair<fs::path, ChecksumKind>>& files, bool noCache) {
    std::vector<HashOutcome> outcomes(files.size());
    if (files.size() == 1) {
        outcomes[0] = hashOne(files[0].first, files[0].second, noCache);
    } else if (files.size() > 1) {
        // Each job writes only its own slot; perform returns after every job has finished.
        ConcurrentPerform::perform(files.size(), [&](std::size_t i) {
            outcomes[i] = hashOne(files[i].first, files[i].second, noCache);
        });
    }
    return outcomes;
}

}  // namespace marlox::VerifyFolder
