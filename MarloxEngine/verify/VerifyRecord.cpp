#include "verify/VerifyRecord.h"

#include <array>
#include <chrono>

#include <unistd.h>

#include "base/FileIO.h"
#include "hashlists/ASCMHLChain.h"
#include "platform/EngineInfo.h"
#include "verify/FingerprintCheck.h"
#include "verify/VerifySentences.h"
#include "volumes/DeviceRegistry.h"

namespace marlox {

namespace {

using BucketKind = VerifyRecord::BucketKind;
using VerifyFolder::FileVerdict;

template <class T>
std::optional<T> fromRaw(std::string_view raw, std::initializer_list<T> all) {
    for (T value : all)
        if (rawValue(value) == raw) return value;
    return std::nullopt;
}

VerifyRecord::Entry entryOf(const FileVerdict& v) { return {v.rel, {}, v.expected, v.actual, v.size, v.detail, {}}; }

VerifyRecord::Entry entryOf(const VerifyFolder::RenameVerdict& v) {
    return {v.from, v.to, v.digest, v.digest, v.size, {}, {}};
}

VerifyRecord::Entry entryOf(const VerifyFolder::FingerprintVerdict& v) {
    return {v.rel, {}, v.expected, v.actual, v.size, v.detail, v.writtenAt};
}

template <class List>
VerifyRecord::Bucket bucketOf(BucketKind kind, bool fails, const List& list) {
    VerifyRecord::Bucket bucket{kind, fails, {}};
    for (const auto& v : list) bucket.entries.push_back(entryOf(v));
    return bucket;
}

std::int64_t sizes(std::int64_t total, const std::vector<FileVerdict>& list) {
    for (const auto& v : list) total = VerifyFolder::addSize(total, v.size);
    return total;
}

Moment startOf(Moment finishedAt, double durationMs) {
    return finishedAt - std::chrono::duration<double>(durationMs / 1000);
}

}  // namespace

std::string_view rawValue(VerifyRecord::Check check) {
    switch (check) {
    case VerifyRecord::Check::manifest: return "manifest";
    case VerifyRecord::Check::storedFingerprints: return "stored-fingerprints";
    case VerifyRecord::Check::compare: return "compare";
    }
    return "manifest";
}

std::string_view rawValue(VerifyRecord::Verdict verdict) {
    switch (verdict) {
    case VerifyRecord::Verdict::verified: return "verified";
    case VerifyRecord::Verdict::notVerified: return "not-verified";
    case VerifyRecord::Verdict::couldNotVerify: return "could-not-verify";
    }
    return "could-not-verify";
}

std::string_view rawValue(VerifyRecord::BucketKind kind) {
    switch (kind) {
    case BucketKind::matched: return "matched";
    case BucketKind::missing: return "missing";
    case BucketKind::changed: return "changed";
    case BucketKind::renamed: return "renamed";
    case BucketKind::notInRecord: return "not-in-record";
    case BucketKind::unreadable: return "unreadable";
    case BucketKind::noFingerprint: return "no-fingerprint";
    case BucketKind::extraInCandidate: return "extra-in-candidate";
    }
    return "matched";
}

std::optional<VerifyRecord::Check> checkFromRawValue(std::string_view raw) {
    using C = VerifyRecord::Check;
    return fromRaw(raw, {C::manifest, C::storedFingerprints, C::compare});
}

std::optional<VerifyRecord::Verdict> verdictFromRawValue(std::string_view raw) {
    using V = VerifyRecord::Verdict;
    return fromRaw(raw, {V::verified, V::notVerified, V::couldNotVerify});
}

std::optional<VerifyRecord::BucketKind> bucketKindFromRawValue(std::string_view raw) {
    return fromRaw(raw, {BucketKind::matched, BucketKind::missing, BucketKind::changed, BucketKind::renamed,
                         BucketKind::notInRecord, BucketKind::unreadable, BucketKind::noFingerprint,
                         BucketKind::extraInCandidate});
}

std::string VerifyRecord::Mac::line() const {
    std::string out = name;
    if (model) out += " \u00B7 " + *model;
    return out + " \u00B7 " + system;
}

const VerifyRecord::Mac& VerifyRecord::Mac::current() {
    static const Mac mac = [] {
        Mac m;
        std::array<char, 256> host{};
        if (::gethostname(host.data(), host.size() - 1) == 0) m.name = host.data();
        // The hardware model as the firmware tables name it.
        if (auto product = FileIO::readWhole("/sys/class/dmi/id/product_name", 4096)) {
            const std::string model = DeviceRegistryText::trimmed(*product);
            if (!model.empty()) m.model = model;
        }
        m.system = EngineInfo::currentSystemVersion();
        return m;
    }();
    return mac;
}

const VerifyRecord::Bucket* VerifyRecord::bucket(BucketKind kind) const {
    for (const auto& b : buckets)
        if (b.kind == kind) return &b;
    return nullptr;
}

std::int64_t VerifyRecord::count(BucketKind kind) const {
    const Bucket* b = bucket(kind);
    return b ? b->count() : 0;
}

VerifyRecord VerifyRecord::manifest(const VerifyFolder::Result& r, Moment finishedAt, Mac mac, std::string appVersion) {
    VerifyRecord record;
    record.check = Check::manifest;
    record.verdict = verdictOf(r.passed());
    record.target = r.folder;
    record.recordFormat = r.manifestKind;
    record.recordPath = r.manifestPath;
    record.recordPaths = {r.manifestPath};
    if (r.recordCount > 1 && r.manifestKind == VerifyFolder::ManifestKind::ascmhl) {
        const std::filesystem::path history = std::filesystem::path(r.folder) / ASCMHL::dirName;
        const auto load = ASCMHL::loadChain(history / ASCMHL::chainFileName);
        if (load.refs() && static_cast<std::int64_t>(load.refs()->size()) == r.recordCount) {
            auto refs = *load.refs();
            std::stable_sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a.sequencenr > b.sequencenr; });
            record.recordPaths.clear();
            for (const auto& ref : refs) record.recordPaths.push_back((history / ref.path).string());
        }
    }
    record.recordCount = r.recordCount;
    record.recordsSetAside = r.recordsSetAside;
    record.unlistedGenerations = r.unlistedGenerations;
    record.algorithms = r.algorithms.empty() ? std::vector<ChecksumKind>{r.algorithm} : r.algorithms;
    record.evidence = r.evidence;
    record.buckets = {bucketOf(BucketKind::matched, false, r.matched), bucketOf(BucketKind::missing, true, r.missing),
                      bucketOf(BucketKind::changed, true, r.corrupted), bucketOf(BucketKind::renamed, true, r.renamed),
                      bucketOf(BucketKind::notInRecord, false, r.extra),
                      bucketOf(BucketKind::unreadable, true, r.unreadable)};
    record.scanFailures = r.scanFailures;
    record.canceled = r.canceled;
    record.renameSearchSkipped = r.renameSearchSkipped;
    record.recordSelfConsistent = r.recordSelfConsistent;
    record.startedAt = startOf(finishedAt, r.durationMs);
    record.finishedAt = finishedAt;
    record.durationMs = r.durationMs;
    record.bytesChecked = r.bytesReRead();
    record.mac = std::move(mac);
    record.appVersion = std::move(appVersion);
    return record;
}

VerifyRecord VerifyRecord::fingerprints(const VerifyFolder::FingerprintResult& r, Moment finishedAt, Mac mac,
                                        std::string appVersion) {
    VerifyRecord record;
    record.check = Check::storedFingerprints;
    record.target = r.target;
    record.targetIsFile = r.isSingleFile;
    record.algorithms = r.kinds;
    record.evidence = r.evidence;
    record.buckets = {bucketOf(BucketKind::matched, false, r.verified), bucketOf(BucketKind::changed, true, r.mismatched),
                      bucketOf(BucketKind::unreadable, true, r.unreadable),
                      bucketOf(BucketKind::noFingerprint, false, r.noFingerprint)};
    record.scanFailures = r.scanFailures;
    record.canceled = r.canceled;
    const auto checked = static_cast<std::int64_t>(r.verified.size() + r.mismatched.size() + r.unreadable.size());
    const auto all = checked + static_cast<std::int64_t>(r.noFingerprint.size());
    record.coverage = all > 0 ? static_cast<double>(checked) / static_cast<double>(all) : 0.0;
    record.verdict = verdictOf(!r.canceled && r.scanFailures.empty() && r.mismatched.empty() && r.unreadable.empty() &&
                               !r.verified.empty());
    record.startedAt = startOf(finishedAt, r.durationMs);
    record.finishedAt = finishedAt;
    record.durationMs = r.durationMs;
    std::int64_t bytes = 0;
    for (const auto* list : {&r.verified, &r.mismatched})
        for (const auto& v : *list) bytes = VerifyFolder::addSize(bytes, v.size);
    record.bytesChecked = bytes;
    record.mac = std::move(mac);
    record.appVersion = std::move(appVersion);
    return record;
}

VerifyRecord VerifyRecord::compare(const VerifyFolder::CompareResult& r, Moment finishedAt, Mac mac,
                                   std::string appVersion) {
    VerifyRecord record;
    record.check = Check::compare;
    record.verdict = verdictOf(r.passed());
    record.target = r.candidate;
    record.reference = r.reference;
    if (r.mode.kind()) record.algorithms = {*r.mode.kind()};
    record.compareMode = r.mode;
    record.buckets = {bucketOf(BucketKind::matched, false, r.matched), bucketOf(BucketKind::changed, true, r.differing),
                      bucketOf(BucketKind::missing, true, r.missing), bucketOf(BucketKind::unreadable, true, r.unreadable),
                      bucketOf(BucketKind::extraInCandidate, false, r.extra)};
    record.scanFailures = r.referenceScanFailures;
    record.scanFailures.insert(record.scanFailures.end(), r.candidateScanFailures.begin(), r.candidateScanFailures.end());
    record.canceled = r.canceled;
    record.startedAt = startOf(finishedAt, r.durationMs);
    record.finishedAt = finishedAt;
    record.durationMs = r.durationMs;
    record.bytesChecked = sizes(sizes(0, r.matched), r.differing);
    record.mac = std::move(mac);
    record.appVersion = std::move(appVersion);
    return record;
}

VerifyRecord VerifyRecord::couldNotVerify(std::string target, Check check, const std::exception& error, Moment at,
                                          Mac mac, std::string appVersion) {
    VerifyRecord record;
    record.check = check;
    record.verdict = Verdict::couldNotVerify;
    record.target = std::move(target);
    record.failureReason = VerifyFolder::failureText(error);
    record.startedAt = at;
    record.finishedAt = at;
    record.mac = std::move(mac);
    record.appVersion = std::move(appVersion);
    return record;
}

}  // namespace marlox
