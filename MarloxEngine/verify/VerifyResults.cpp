#include "verify/VerifyResults.h"

#include <algorithm>
#include <set>

#include "base/AsciiText.h"
#include "io/Fingerprint.h"
#include "model/Transfer.h"
#include "text/Bidi.h"
#include "verify/VerifySentences.h"

namespace marlox::VerifyFolder {

namespace {

std::string joinedIsolated(const std::vector<std::string>& names) {
    std::string joined;
    for (const auto& name : names) {
        if (!joined.empty()) joined += ", ";
        joined += Bidi::isolated(name);
    }
    return joined;
}

}  // namespace

std::string_view rawValue(ManifestKind kind) {
    switch (kind) {
    case ManifestKind::ascmhl: return "ascmhl";
    case ManifestKind::classicMHL: return "classicMHL";
    case ManifestKind::checksumList: return "checksumList";
    }
    return "checksumList";
}

std::optional<ManifestKind> manifestKindFromRawValue(std::string_view raw) {
    for (ManifestKind kind : allManifestKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

EngineText displayText(ManifestKind kind) {
    switch (kind) {
    case ManifestKind::ascmhl: return EngineText("ASC MHL generation", {});
    case ManifestKind::classicMHL: return EngineText("classic MHL manifest", {});
    case ManifestKind::checksumList: return EngineText("checksum list", {});
    }
    return EngineText("checksum list", {});
}

std::string displayName(ManifestKind kind) { return displayText(kind).app(); }

std::string_view rawValue(Evidence evidence) {
    return evidence == Evidence::manifest ? "manifest" : "storedFingerprint";
}

std::optional<Evidence> evidenceFromRawValue(std::string_view raw) {
    if (raw == "manifest") return Evidence::manifest;
    if (raw == "storedFingerprint") return Evidence::storedFingerprint;
    return std::nullopt;
}

std::string displayName(Evidence evidence) {
    return EngineText(evidence == Evidence::manifest ? "the manifest" : "the files' own stored fingerprints", {}).app();
}

EngineText strengthText(Evidence evidence) {
    if (evidence == Evidence::manifest)
        return EngineText("A manifest is independent paperwork: it is a separate record that describes files it does "
                          "not live inside, so a file cannot rewrite its own entry. This is the stronger of the two "
                          "checks.",
                          {});
    return EngineText("A stored fingerprint lives ON the file it describes, which is why it works with no manifest and "
                      "no intact folder. It is also WEAKER EVIDENCE than a manifest: anything able to rewrite a file "
                      "can rewrite its attribute in the same breath. Read a pass here as strong evidence the bytes "
                      "have not DECAYED, and not as proof nobody changed them.",
                      {});
}

std::string strengthSentence(Evidence evidence) { return strengthText(evidence).app(); }

bool sameDigest(ChecksumKind kind, std::string_view a, std::string_view b) {
    if (kind == ChecksumKind::c4) return a == b;
    return AsciiText::equalIgnoringCase(a, b);
}

std::string digestKey(ChecksumKind kind, std::string_view digest) {
    return kind == ChecksumKind::c4 ? std::string(digest) : AsciiText::lowercased(digest);
}

std::string kindNames(const std::vector<ChecksumKind>& kinds) {
    std::string out;
    for (ChecksumKind k : kinds) {
        if (!out.empty()) out += ", ";
        out += k.displayName();
    }
    return out;
}

std::int64_t addSize(std::int64_t total, std::int64_t size) { return saturatingAdd(total, std::max<std::int64_t>(size, 0)); }

DiscoveredManifest DiscoveredManifest::make(ManifestKind kind, std::string path, ChecksumKind kindOfChecksum,
                                            std::vector<ChecksumEntry> entries,
                                            std::optional<ASCMHL::DirectoryHashTree> directoryHashes,
                                            std::optional<bool> recordSelfConsistent,
                                            std::map<std::string, ChecksumKind> entryKinds,
                                            std::optional<std::vector<std::string>> recordPaths,
                                            std::map<std::string, std::string> recordedFailures) {
    DiscoveredManifest m;
    m.kind = kind;
    m.recordPaths = recordPaths ? std::move(*recordPaths) : std::vector<std::string>{path};
    m.path = std::move(path);
    m.kindOfChecksum = kindOfChecksum;
    m.entries = std::move(entries);
    m.directoryHashes = std::move(directoryHashes);
    m.recordSelfConsistent = recordSelfConsistent;
    for (auto& [rel, k] : entryKinds)
        if (!(k == kindOfChecksum)) m.entryKinds.emplace(rel, k);
    m.recordedFailures = std::move(recordedFailures);
    return m;
}

std::vector<ChecksumKind> DiscoveredManifest::kinds() const {
    std::vector<ChecksumKind> out{kindOfChecksum};
    for (ChecksumKind k : Fingerprint::preferenceOrder) {
        if (k == kindOfChecksum) continue;
        if (std::any_of(entryKinds.begin(), entryKinds.end(), [&](const auto& pair) { return pair.second == k; }))
            out.push_back(k);
    }
    return out;
}

std::int64_t DiscoveredManifest::expectedFileCount() const {
    return static_cast<std::int64_t>(entries.size() + recordedFailures.size());
}

std::optional<EngineText> DiscoveredManifest::setAsideText() const { return VerifyFolder::setAsideText(setAsideRecords); }

std::optional<EngineText> DiscoveredManifest::unlistedGenerationsText() const {
    return VerifyFolder::unlistedGenerationsText(unlistedGenerations);
}

std::optional<EngineText> setAsideText(const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    return EngineText("Checked as files, not used as records: %@. The record this check uses lists each of them, and "
                      "every file each of them lists.",
                      {joinedIsolated(names)});
}

std::optional<EngineText> unlistedGenerationsText(const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    return EngineText("Not verified: ascmhl/ holds generation file(s) the folder's ASC MHL chain does not list (%@). "
                      "Nothing ties an unlisted record to a chain-of-custody, so this folder is not reported as "
                      "verified, whatever its files matched.",
                      {joinedIsolated(names)});
}

double Progress::fraction() const {
    return bytesTotal > 0 ? static_cast<double>(bytesDone) / static_cast<double>(bytesTotal) : 0;
}

bool Result::passed() const {
    return !canceled && scanFailures.empty() && corrupted.empty() && missing.empty() && unreadable.empty() &&
           renamed.empty() && unlistedGenerations.empty();
}

bool Result::notVerifiedOnlyForUnlistedRecord() const {
    return !unlistedGenerations.empty() && !canceled && scanFailures.empty() && corrupted.empty() &&
           missing.empty() && unreadable.empty() && renamed.empty();
}

std::int64_t Result::expectedFiles() const {
    return static_cast<std::int64_t>(matched.size() + corrupted.size() + missing.size() + unreadable.size() +
                                     renamed.size());
}

std::int64_t Result::bytesReRead() const {
    std::int64_t total = 0;
    for (const auto& v : matched) total = addSize(total, v.size);
    for (const auto& v : corrupted)
        if (v.actual) total = addSize(total, v.size);
    return total;
}

Failure::Failure(Case failure) : failure_(std::move(failure)) { english_ = failureText(*this).english(); }

EngineText Failure::engineText() const { return failureText(*this); }

}  // namespace marlox::VerifyFolder
