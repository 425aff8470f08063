#include "io/Fingerprint.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/Utf8.h"
#include "text/Bidi.h"

namespace marlox {

namespace Fingerprint {

const std::array<int, 3> volumeRefusalErrnos{ENOTSUP, EOPNOTSUPP, EINVAL};

namespace {

// glibc's English description, the same whatever locale the application has set.
std::string systemText(int errorNumber) {
    if (const char* description = ::strerrordesc_np(errorNumber)) return description;
    return fmt::format("Unknown error {}", errorNumber);
}

std::string attributeName(ChecksumKind kind) { return std::string(attributeNamespace) + key(kind); }

EngineText volumeRefusalReason(int errorNumber) {
    return EngineText("this volume cannot carry per-file fingerprints (%@). exFAT and FAT32 hold no extended "
                      "attributes at all, and several network mounts refuse them. The footage and the manifests "
                      "are unaffected.",
                      {systemText(errorNumber)});
}

WriteOutcome outcomeOfFailedSet(int errorNumber) {
    if (isVolumeRefusal(errorNumber)) return WriteOutcome::volumeCannotCarry(errorNumber, volumeRefusalReason(errorNumber));
    return WriteOutcome::failed(errorNumber, EngineText::verbatim(systemText(errorNumber)));
}

// Seconds since 1970 as "yyyy-MM-ddTHH:mm:ssZ", fractions dropped; clamped to years 1 to 9999
// so the year always has four digits.
std::string utcStamp(Moment at) {
    using namespace std::chrono;
    constexpr double first = -62'135'596'800.0;  // 0001-01-01T00:00:00Z
    constexpr double last = 253'402'300'799.0;   // 9999-12-31T23:59:59Z
    double s = std::floor(epochSeconds(at));
    if (!(s >= first)) s = first;
    if (s > last) s = last;
    const sys_seconds moment{seconds(static_cast<std::int64_t>(s))};
    const sys_days day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss time(moment - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

}  // namespace

bool isVolumeRefusal(int errorNumber) {
    return std::find(volumeRefusalErrnos.begin(), volumeRefusalErrnos.end(), errorNumber) != volumeRefusalErrnos.end();
}

const SystemCalls& SystemCalls::real() {
    static const SystemCalls calls = [] {
        SystemCalls made;
        static_cast<Xattr::SystemCalls&>(made) = Xattr::SystemCalls::real();
        made.lstat = [](const char* path, struct stat* info) { return ::lstat(path, info); };
        made.chmod = [](const char* path, mode_t mode) { return ::chmod(path, mode); };
        return made;
    }();
    return calls;
}

std::string key(ChecksumKind kind) { return std::string(keyPrefix) + std::string(kind.rawValue()); }

std::optional<ChecksumKind> kind(std::string_view key) {
    if (!key.starts_with(keyPrefix)) return std::nullopt;
    return ChecksumKind::fromRawValue(key.substr(keyPrefix.size()));
}

std::string value(std::string_view digest, CopyMode mode, Moment at) {
    return fmt::format("{} {} {}", digest, utcStamp(at), mode.rawValue());
}

std::optional<Stored> parse(std::string_view value, ChecksumKind kind) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < value.size() && tokens.size() < 3) {
        const std::size_t start = value.find_first_not_of(" \t\n", at);
        if (start == std::string_view::npos) break;
        std::size_t end = value.find_first_of(" \t\n", start);
        if (end == std::string_view::npos) end = value.size();
        tokens.push_back(value.substr(start, end - start));
        at = end;
    }
    if (tokens.empty() || !kind.isWellFormedDigest(tokens[0])) return std::nullopt;
    Stored stored{kind, std::string(tokens[0]), std::nullopt, std::nullopt, std::string(value)};
    if (tokens.size() > 1) stored.writtenAt = std::string(tokens[1]);
    if (tokens.size() > 2) stored.mode = std::string(tokens[2]);
    return stored;
}

WriteOutcome write(const std::string& path, ChecksumKind kind, std::string_view digest, CopyMode mode, Moment at,
                   const SystemCalls& calls) {
    if (!kind.isWellFormedDigest(digest))
        return WriteOutcome::failed(0, EngineText("the digest offered is not a well-formed %@", {kind.displayName()}));
    const std::string text = value(digest, mode, at);

    // Only a definite no spares the attempt; a volume that cannot be judged gets one.
    if (nativeAttributes(calls.volumeFacts(path.c_str())) == false)
        return WriteOutcome::volumeCannotCarry(ENOTSUP, volumeRefusalReason(ENOTSUP));

    const std::string name = attributeName(kind);
    const auto set = [&] { return Xattr::set(path, name, text, calls).value_or(0); };
    int error = set();
    if (error == 0) return WriteOutcome::written();

    // A delivered file may have been made read-only on purpose: lend the owner the write bit
    // for this one call and always hand the permissions back.
    if (error == EACCES) {
        struct stat info {};
        if (calls.lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR)) {
            const mode_t previous = info.st_mode & 07777;
            if (calls.chmod(path.c_str(), previous | S_IWUSR) == 0) {
                const int second = set();
                if (calls.chmod(path.c_str(), previous) != 0) {
                    const int restoreError = errno;
                    return WriteOutcome::failed(
                        restoreError, EngineText("the file's read-only permissions could not be put back after the "
                                                 "fingerprint write (%@)",
                                                 {systemText(restoreError)}));
                }
                if (second == 0) return WriteOutcome::written();
                error = second;
            }
        }
    }
    return outcomeOfFailedSet(error);
}

Inspection inspect(const std::string& path, const SystemCalls& calls) {
    const Xattr::Listing listing = Xattr::list(path, calls);
    if (const auto error = listing.failure()) {
        if (isVolumeRefusal(*error)) return Inspection::none();
        return Inspection::unreadable(
            EngineText("its extended attributes could not be listed (%@), so whether it carries a fingerprint is "
                       "unknown",
                       {systemText(*error)}));
    }

    std::optional<EngineText> reason;
    std::optional<std::string> unknownKind;  // first attribute with the prefix but no kind we know
    std::vector<Stored> kept;
    for (const std::string& name : *listing.ifNames()) {
        if (!name.starts_with(attributeNamespace)) continue;
        const std::string_view productKey = std::string_view(name).substr(attributeNamespace.size());
        if (!productKey.starts_with(keyPrefix)) continue;
        const auto kindOfName = kind(productKey);
        if (!kindOfName) {
            if (!unknownKind) unknownKind = name;
            continue;
        }
        const std::string display(kindOfName->displayName());
        const auto bytes = Xattr::value(path, name, calls);
        if (!bytes) {
            if (!reason) reason = EngineText("its %@ fingerprint is there and could not be read", {display});
            continue;
        }
        const auto stored = Utf8::isValid(*bytes) ? parse(*bytes, *kindOfName) : std::nullopt;
        if (!stored) {
            if (!reason) reason = EngineText("its %@ fingerprint is not a well-formed %@ digest", {display, display});
            continue;
        }
        kept.push_back(*stored);
    }
    if (reason) return Inspection::unreadable(*reason);

    std::vector<Stored> ordered;
    for (ChecksumKind preferred : preferenceOrder)
        for (const Stored& stored : kept)
            if (stored.kind == preferred) ordered.push_back(stored);
    if (!ordered.empty()) return Inspection::found(std::move(ordered));
    if (unknownKind)
        return Inspection::unreadable(EngineText(
            "it carries a fingerprint (%@) in a digest kind this build does not know", {Bidi::isolated(*unknownKind)}));
    return Inspection::none();
}

std::vector<Stored> read(const std::string& path, const SystemCalls& calls) {
    Inspection inspection = inspect(path, calls);
    if (const auto* found = inspection.ifFound()) return found->fingerprints;
    return {};
}

void Ledger::record(std::string_view rel, ChecksumKind kind, const WriteOutcome& outcome) {
    std::lock_guard guard(lock_);
    if (!kind_) kind_ = kind;
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, WriteOutcome::Written>) {
                ++written_;
            } else if constexpr (std::is_same_v<T, WriteOutcome::Failed>) {
                ++failed_;
                if (lines_.size() < cap)
                    lines_.emplace_back("%@: the per-file fingerprint could not be written (%@)",
                                        std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel), o.reason});
            } else if constexpr (std::is_same_v<T, WriteOutcome::VolumeCannotCarry>) {
                if (!volumeRefusal_) volumeRefusal_ = o.reason;
                ++skippedAfterRefusal_;
            } else {
                if (!notApplicable_) notApplicable_ = o.reason;
                ++skippedAfterRefusal_;
            }
        },
        outcome.value());
}

void Ledger::recordSkipped() {
    std::lock_guard guard(lock_);
    ++skippedAfterRefusal_;
}

bool Ledger::shouldAttempt() const {
    std::lock_guard guard(lock_);
    return !volumeRefusal_ && !notApplicable_;
}

Ledger::Snapshot Ledger::snapshot() const {
    std::lock_guard guard(lock_);
    return Snapshot{written_, failed_, skippedAfterRefusal_, volumeRefusal_, notApplicable_, kind_, lines_};
}

std::vector<EngineText> Ledger::Snapshot::warningLines() const {
    std::vector<EngineText> out = lines;
    const auto named = static_cast<std::int64_t>(lines.size());
    if (failed > named)
        out.emplace_back("%lld further file(s) could not be given a per-file fingerprint; only the first %lld are named.",
                         std::vector<LocalizedPayload::Arg>{failed - named, named});
    // The reason travels as a nested text, so it renders in the language of the sentence.
    for (const auto* reason : {&volumeRefusal, &notApplicable})
        if (*reason)
            out.emplace_back("No per-file fingerprints were written to this destination: %@ %lld file(s) carry none.",
                             std::vector<LocalizedPayload::Arg>{**reason, skipped});
    return out;
}

}  // namespace Fingerprint

namespace FingerprintPolicy {

bool writesFingerprint(CopyMode mode) { return mode == CopyMode::pro; }

std::string reason(CopyMode mode) {
    switch (mode.value()) {
    case CopyMode::verified: return EngineText("FAST computes no digest at all, so it writes no fingerprint.", {}).app();
    case CopyMode::source:
        return EngineText("SOURCE fingerprints the card, not the copy. The destination was checked for size only, so "
                          "writing that digest onto the copy would certify bytes nobody read back. Its checksum list "
                          "carries the card's digests instead, and Verify Folder collects on them.",
                          {})
            .app();
    case CopyMode::pro:
        return EngineText("PRO reads the delivered file back off the drive and hashes it. That digest describes the "
                          "bytes it is attached to, so it is the one written.",
                          {})
            .app();
    }
    return {};
}

}  // namespace FingerprintPolicy

}  // namespace marlox
