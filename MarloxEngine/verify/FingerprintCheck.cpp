#include "verify/FingerprintCheck.h"

#include <algorithm>
#include <chrono>

#include <sys/stat.h>

#include "base/FileIO.h"
#include "io/Fingerprint.h"
#include "verify/FolderWalk.h"

namespace marlox::VerifyFolder {

namespace fs = std::filesystem;

namespace {

struct Listed {
    FolderWalk walk;
    bool isSingleFile = false;
};

std::optional<struct stat> lstatOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

// A folder is walked; a single file is a table of one entry under its name. A link given as the
// target is listed like a link inside a folder.
Listed listTarget(const fs::path& target) {
    Listed listed;
    std::error_code ec;
    if (fs::is_directory(target, ec) && !fs::is_symlink(target, ec)) {
        listed.walk = walkFolder(target);
        return listed;
    }
    listed.isSingleFile = true;
    const std::string name = target.filename().string();
    WalkedFile file{name, 0, EntryKind::regularFile};
    if (const auto info = lstatOf(target)) {
        if (S_ISLNK(info->st_mode)) file.kind = EntryKind::symbolicLink;
        else if (!S_ISREG(info->st_mode)) file.kind = EntryKind::other;
        else file.size = info->st_size;
    }
    listed.walk.files.emplace(pathKey(name), file);
    return listed;
}

fs::path fileAt(const fs::path& target, const Listed& listed, const WalkedFile& file) {
    return listed.isSingleFile ? target : target / file.rel;
}

void sortByPreference(std::vector<ChecksumKind>& kinds) {
    std::vector<ChecksumKind> out;
    for (ChecksumKind k : Fingerprint::preferenceOrder)
        if (std::find(kinds.begin(), kinds.end(), k) != kinds.end()) out.push_back(k);
    kinds = std::move(out);
}

}  // namespace

double DiscoveredFingerprints::coverage() const {
    const std::int64_t all = filesWithFingerprint + filesWithout;
    return all > 0 ? static_cast<double>(filesWithFingerprint) / static_cast<double>(all) : 0;
}

bool FingerprintResult::passed() const {
    return !canceled && scanFailures.empty() && mismatched.empty() && unreadable.empty() && !verified.empty();
}

std::int64_t FingerprintResult::checkedFiles() const {
    return static_cast<std::int64_t>(verified.size() + mismatched.size() + unreadable.size());
}

double FingerprintResult::coverage() const {
    const std::int64_t checked = checkedFiles();
    const std::int64_t all = checked + static_cast<std::int64_t>(noFingerprint.size());
    return all > 0 ? static_cast<double>(checked) / static_cast<double>(all) : 0;
}

DiscoveredFingerprints discoverFingerprints(const fs::path& target) {
    if (!FileIO::somethingAt(target)) throw Failure(Failure::NotFound{target.string()});
    const Listed listed = listTarget(target);
    DiscoveredFingerprints survey;
    survey.target = target.string();
    survey.isSingleFile = listed.isSingleFile;
    survey.scanFailures = listed.walk.failures;
    for (const auto& [key, file] : listed.walk.files) {
        if (file.kind != EntryKind::regularFile) {
            ++survey.filesWithout;
            continue;
        }
        const Fingerprint::Inspection inspection = Fingerprint::inspect(fileAt(target, listed, file).string());
        if (const auto* found = inspection.ifFound(); found && !found->fingerprints.empty()) {
            ++survey.filesWithFingerprint;
            survey.bytesToRead = addSize(survey.bytesToRead, file.size);
            const ChecksumKind kind = found->fingerprints.front().kind;
            if (std::find(survey.kinds.begin(), survey.kinds.end(), kind) == survey.kinds.end())
                survey.kinds.push_back(kind);
        } else if (inspection.ifUnreadable()) {
            ++survey.filesWithFingerprint;
        } else {
            ++survey.filesWithout;
        }
    }
    if (survey.filesWithFingerprint == 0) throw Failure(Failure::NoFingerprints{target.string()});
    sortByPreference(survey.kinds);
    return survey;
}

FingerprintResult verifyStoredFingerprints(const fs::path& target, const std::optional<DiscoveredFingerprints>& discovered,
                                           bool noCache, const ShouldCancel& shouldCancel,
                                           const OnProgress& onProgress) {
    const auto clockStart = std::chrono::steady_clock::now();
    const DiscoveredFingerprints survey = discovered ? *discovered : discoverFingerprints(target);
    const Listed listed = listTarget(target);
    FingerprintResult result;
    result.target = target.string();
    result.isSingleFile = survey.isSingleFile;
    result.scanFailures = listed.walk.failures;

    struct Queued {
        const WalkedFile* file;
        Fingerprint::Stored stored;
    };
    std::vector<Queued> queue;
    Progress progress;
    for (const auto& [key, file] : listed.walk.files) {
        if (file.kind != EntryKind::regularFile) {
            result.noFingerprint.push_back({file.rel, {}, {}, {}, file.size, {}, notReadSentence(file.kind)});
            continue;
        }
        const Fingerprint::Inspection inspection = Fingerprint::inspect(fileAt(target, listed, file).string());
        if (const auto* bad = inspection.ifUnreadable()) {
            result.unreadable.push_back({file.rel, {}, {}, {}, file.size, {}, bad->reason.app()});
        } else if (const auto* found = inspection.ifFound(); found && !found->fingerprints.empty()) {
            queue.push_back({&file, found->fingerprints.front()});
            progress.bytesTotal = addSize(progress.bytesTotal, file.size);
        } else {
            result.noFingerprint.push_back({file.rel, {}, {}, {}, file.size, {}, {}});
        }
    }
    progress.filesTotal = static_cast<std::int64_t>(queue.size());
    for (const Queued& q : queue) {
        if (shouldCancel && shouldCancel()) {
            result.canceled = true;
            break;
        }
        progress.currentFile = q.file->rel;
        if (onProgress) onProgress(progress);
        ++progress.filesDone;
        progress.bytesDone = addSize(progress.bytesDone, q.file->size);
        const ChecksumKind kind = q.stored.kind;
        if (std::find(result.kinds.begin(), result.kinds.end(), kind) == result.kinds.end()) result.kinds.push_back(kind);
        const HashOutcome outcome = hashOne(fileAt(target, listed, *q.file), kind, noCache);
        FingerprintVerdict verdict{q.file->rel, q.stored.digest, outcome.digest, kind, q.file->size, q.stored.writtenAt, {}};
        if (!outcome.ok()) {
            verdict.detail = outcome.error;
            result.unreadable.push_back(std::move(verdict));
        } else if (sameDigest(kind, q.stored.digest, *outcome.digest)) {
            result.verified.push_back(std::move(verdict));
        } else {
            result.mismatched.push_back(std::move(verdict));
        }
    }
    sortByPreference(result.kinds);
    result.durationMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clockStart).count();
    return result;
}

}  // namespace marlox::VerifyFolder
