#include "copy/SourceScan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/Utf8.h"
#include "naming/PassedOverNames.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox::CopyEngine {

namespace {

using Kind = EntryFacts::Kind;
using FolderIdentity = std::pair<std::uint64_t, std::uint64_t>;

// glibc's English description, whatever locale the application has set.
std::string systemText(int error) {
    if (const char* description = ::strerrordesc_np(error)) return description;
    return fmt::format("Unknown error {}", error);
}

std::string joinFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

std::string childRel(const std::string& prefix, std::string_view name) {
    return prefix.empty() ? std::string(name) : fmt::format("{}/{}", prefix, name);
}

EngineText unreadableFolderText(int error) {
    return EngineText("directory could not be read: %@", {systemText(error)});
}

EngineText unknownAttributesText() {
    return EngineText("file attributes could not be read (size/modification date unknown)", {});
}

EngineText incompleteBundleText() {
    return EngineText("bundle size could not be measured completely; not applying the bundle-ignore rule", {});
}

EngineText notRegularText(Kind kind) {
    switch (kind) {
    case Kind::symbolicLink:
        return EngineText("symbolic link: not followed, so nothing it points to was copied", {});
    case Kind::namedPipe:
        return EngineText("named pipe (FIFO): not a regular file, so it was not read", {});
    case Kind::socket:
        return EngineText("socket: not a regular file, so it was not read", {});
    case Kind::device:
        return EngineText("device node: not a regular file, so it was not read", {});
    default:
        return EngineText("not a regular file or folder, so it was not read", {});
    }
}

EngineText invalidNameText() {
    return EngineText("the name is not valid UTF-8 text, so the entry was not read", {});
}

EngineText folderLoopText() {
    return EngineText("this folder is one of the folders that contain it (a bind mount), so it was not read again", {});
}

// The file-descriptor form of the shared listing: names and lstat facts in one pass.
ScanFileManager::Listing listFolder(const std::string& folder, bool followLink) {
    ScanFileManager::Listing listing;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        listing.error = errno;
        return listing;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        listing.error = errno;
        ::close(fd);
        return listing;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                listing.entries.clear();
                listing.error = errno;
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        std::optional<EntryFacts> facts;
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) facts = EntryFacts::of(info);
        listing.entries.push_back({std::string(name), facts});
    }
    return listing;
}

void measureInto(const std::string& folder, const ScanFileManager& fileManager, std::int64_t& total, bool& failed,
                 std::vector<FolderIdentity>& ancestors) {
    const ScanFileManager::Listing listing = fileManager.list(folder, false);
    if (listing.error != 0) {
        failed = true;
        return;
    }
    for (const ScanEntry& entry : listing.entries) {
        if (!entry.facts) {
            failed = true;
            continue;
        }
        const EntryFacts& facts = *entry.facts;
        const auto bytes = bundleEntryBytes(facts.kind == Kind::regularFile, facts.size);
        if (!bytes) failed = true;
        else total += *bytes;
        if (facts.kind != Kind::folder) continue;
        const FolderIdentity identity{facts.device, facts.inode};
        if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
            failed = true;
            continue;
        }
        ancestors.push_back(identity);
        measureInto(joinFolder(folder, entry.name), fileManager, total, failed, ancestors);
        ancestors.pop_back();
    }
}

struct Walk {
    const SourceRoot root;
    const ScanFileManager& fileManager;
    const std::vector<BundleRule>& rules;
    std::vector<ScanFile>& files;
    std::vector<std::string>& directories;
    std::vector<std::string>& ignoredBundles;
    std::vector<ScanFailure>& failures;
    std::vector<FolderIdentity> ancestors;

    void folder(const std::string& path, const std::string& prefix, bool isSource) {
        const ScanFileManager::Listing listing = fileManager.list(path, isSource);
        if (listing.error != 0) {
            failures.push_back({prefix.empty() ? "." : prefix, unreadableFolderText(listing.error)});
            return;
        }
        for (const ScanEntry& entry : listing.entries) {
            if (PassedOverNames::isPassedOver(entry.name)) continue;
            if (!Utf8::isValid(entry.name)) {
                failures.push_back({childRel(prefix, Utf8::escaped(entry.name)), invalidNameText()});
                continue;
            }
            const std::string rel = childRel(prefix, entry.name);
            const std::string child = joinFolder(path, entry.name);
            if (entry.facts && entry.facts->kind == Kind::folder) subfolder(child, rel, entry.name, *entry.facts);
            else file(child, rel, entry.facts);
        }
    }

    void subfolder(const std::string& path, const std::string& rel, std::string_view name, const EntryFacts& facts) {
        if (!rules.empty() && BundleRules::anyTargets(name, rules)) {
            const BundleMeasurement measured = bundleSize(path, fileManager);
            if (measured.complete && BundleRules::shouldSkip(name, measured.totalBytes, rules)) {
                ignoredBundles.push_back(rel);
                return;
            }
            if (!measured.complete) failures.push_back({rel, incompleteBundleText()});
        }
        const FolderIdentity identity{facts.device, facts.inode};
        if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
            failures.push_back({rel, folderLoopText()});
            return;
        }
        directories.push_back(path);
        ancestors.push_back(identity);
        folder(path, rel, false);
        ancestors.pop_back();
    }

    void file(const std::string& path, const std::string& rel, const std::optional<EntryFacts>& listed) {
        std::optional<Kind> kind;
        std::optional<std::int64_t> size;
        std::optional<std::int64_t> mtimeMs;
        if (listed) {
            kind = listed->kind;
            size = listed->size;
            mtimeMs = listed->mtimeMs;
        }
        if (!size || !mtimeMs) {
            if (const auto again = fileManager.attributes(path)) {
                if (!kind) kind = again->kind;
                if (!size) size = again->size;
                if (!mtimeMs) mtimeMs = again->mtimeMs;
            }
        }
        // Only regular files are ever opened: a pipe blocks its reader, a device never ends and a
        // link leads out of the source. A folder seen only on the second read is listed as a file
        // and left to the copy's own check.
        if (kind && *kind != Kind::regularFile && *kind != Kind::folder) {
            failures.push_back({rel, notRegularText(*kind)});
            return;
        }
        const bool known = size && mtimeMs;
        if (!known) failures.push_back({rel, unknownAttributesText()});
        files.push_back({root, rel, size ? *size : 0, mtimeMs ? *mtimeMs : 0, known});
    }
};

}  // namespace

EntryFacts EntryFacts::of(const struct stat& info) {
    EntryFacts facts;
    switch (info.st_mode & S_IFMT) {
    case S_IFDIR: facts.kind = Kind::folder; break;
    case S_IFREG: facts.kind = Kind::regularFile; break;
    case S_IFLNK: facts.kind = Kind::symbolicLink; break;
    case S_IFIFO: facts.kind = Kind::namedPipe; break;
    case S_IFSOCK: facts.kind = Kind::socket; break;
    case S_IFCHR:
    case S_IFBLK: facts.kind = Kind::device; break;
    default: facts.kind = Kind::other; break;
    }
    facts.size = static_cast<std::int64_t>(info.st_size);
    const std::int64_t seconds = info.st_mtim.tv_sec;
    const std::int64_t nanos = info.st_mtim.tv_nsec;
    std::int64_t ms = seconds * 1000 + nanos / 1'000'000;
    if (seconds < 0 && nanos % 1'000'000 != 0) ++ms;  // toward zero, not down
    facts.mtimeMs = ms;
    facts.device = static_cast<std::uint64_t>(info.st_dev);
    facts.inode = static_cast<std::uint64_t>(info.st_ino);
    return facts;
}

ScanFileManager::Listing ScanFileManager::list(const std::string& folder, bool followLink) const {
    return listFolder(folder, followLink);
}

std::optional<EntryFacts> ScanFileManager::attributes(const std::string& path) const {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return EntryFacts::of(info);
}

const ScanFileManager& ScanFileManager::shared() {
    static const ScanFileManager manager;
    return manager;
}

std::optional<std::int64_t> bundleEntryBytes(std::optional<bool> isRegularFile, std::optional<std::int64_t> fileSize) {
    if (!isRegularFile) return std::nullopt;
    if (!*isRegularFile) return 0;
    return fileSize;
}

BundleMeasurement bundleSize(const std::string& folder, const ScanFileManager& fileManager) {
    BundleMeasurement measured;
    bool failed = false;
    std::vector<FolderIdentity> ancestors;
    if (const auto own = fileManager.attributes(folder)) ancestors.emplace_back(own->device, own->inode);
    measureInto(folder, fileManager, measured.totalBytes, failed, ancestors);
    measured.complete = !failed;
    return measured;
}

ScanOutput scanSource(const std::string& sourceFolder, const std::vector<BundleRule>& rules,
                      const ScanFileManager& fileManager) {
    ScanOutput out;
    // Every path below is the source folder joined with the entry's rel, which ScanFile::src relies on.
    Walk walk{sourceRoot(sourceFolder), fileManager, rules, out.files, out.directories, out.ignoredBundles,
              out.failures, {}};
    struct stat info {};
    if (::stat(sourceFolder.c_str(), &info) == 0) walk.ancestors.emplace_back(info.st_dev, info.st_ino);
    walk.folder(sourceFolder, "", true);
    return out;
}

bool relLess(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code-point order.
    return UnicodeText::nfc(a) < UnicodeText::nfc(b);
}

void sortByRel(std::vector<ScanFile>& files) {
    std::vector<std::pair<std::string, ScanFile>> keyed;
    keyed.reserve(files.size());
    for (ScanFile& file : files) keyed.emplace_back(UnicodeText::nfc(file.rel), std::move(file));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < files.size(); ++i) files[i] = std::move(keyed[i].second);
}

ScanSelection selectScanned(std::vector<ScanFile> files, std::vector<std::string> directories,
                            std::string_view sourceFolder, const std::optional<std::set<std::string>>& only,
                            const std::optional<OrganizeSpec>& organize) {
    ScanSelection selection;

    if (only) {
        std::set<std::string> wanted;
        for (const std::string& rel : *only) wanted.insert(UnicodeText::nfc(rel));
        std::set<std::string> listed;
        for (const ScanFile& file : files) listed.insert(UnicodeText::nfc(file.rel));
        for (const std::string& rel : *only)
            if (!listed.contains(UnicodeText::nfc(rel))) selection.onlyMissing.push_back(rel);
        std::stable_sort(selection.onlyMissing.begin(), selection.onlyMissing.end(), relLess);

        std::erase_if(files, [&](const ScanFile& file) { return !wanted.contains(UnicodeText::nfc(file.rel)); });

        std::set<std::string> ancestors;
        for (const ScanFile& file : files) {
            std::string_view rest = file.rel;
            for (std::size_t slash = rest.rfind('/'); slash != std::string_view::npos; slash = rest.rfind('/')) {
                rest = rest.substr(0, slash);
                if (rest.empty() || !ancestors.emplace(rest).second) break;
            }
        }
        std::string root(sourceFolder);
        if (!root.ends_with('/')) root += '/';
        std::erase_if(directories, [&](const std::string& dir) {
            return !dir.starts_with(root) || !ancestors.contains(dir.substr(root.size()));
        });
    }

    const IgnoreRules& ignore = organize ? organize->ignore : IgnoreRules::none;
    if (organize && ignore.isActive()) {
        std::vector<ScanFile> kept;
        kept.reserve(files.size());
        for (ScanFile& file : files) {
            const std::size_t slash = file.rel.rfind('/');
            const std::string_view name =
                std::string_view(file.rel).substr(slash == std::string::npos ? 0 : slash + 1);
            if (ignore.shouldCopy(name)) {
                kept.push_back(std::move(file));
                continue;
            }
            ++selection.excludedFiles;
            selection.excludedBytes += file.size;
            if (selection.excludedEntries.size() < excludedRelsCap)
                selection.excludedEntries.push_back({file.rel, file.size});
        }
        files = std::move(kept);
    }

    sortByRel(files);
    selection.totalFiles = static_cast<std::int64_t>(files.size());
    for (const ScanFile& file : files) selection.totalBytes += file.size;
    selection.files = std::move(files);
    selection.directories = std::move(directories);
    return selection;
}

ScanFailureRecords scanFailureRecords(const std::vector<ScanFailure>& failures) {
    ScanFailureRecords records;
    for (const ScanFailure& failure : failures) {
        records.errors.emplace_back(failure.rel, failure.text, std::string(CopyError::Phase::scan));
        records.warnings.emplace_back("Source could not be fully read. Vudoduz is INCOMPLETE: %@ (%@)",
                                      std::vector<LocalizedPayload::Arg>{Bidi::isolated(failure.rel), failure.text});
    }
    return records;
}

}  // namespace marlox::CopyEngine
