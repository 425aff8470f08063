#pragma once
// The verification record: the one value that documents any run of the verification tool (a
// folder against its records, a folder or file against its stored fingerprints, a comparison, or
// a check that could not run), with every sentence it shows, its plain-text form and its JSON
// form. Every form is rendered from this value alone. Plain value; pure functions; any thread.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/HashAlgorithm.h"
#include "text/Clock.h"
#include "text/EngineText.h"
#include "text/Language.h"
#include "verify/FolderCompare.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {
struct FingerprintResult;
}

namespace marlox {

struct VerifyRecord {
    enum class Check { manifest, storedFingerprints, compare };
    enum class Verdict { verified, notVerified, couldNotVerify };
    enum class BucketKind { matched, missing, changed, renamed, notInRecord, unreadable, noFingerprint, extraInCandidate };

    struct Entry {
        std::string path;
        std::optional<std::string> renamedTo;
        std::optional<std::string> expected;
        std::optional<std::string> actual;
        std::int64_t size = 0;
        std::optional<std::string> detail;
        std::optional<std::string> writtenAt;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Bucket {
        BucketKind kind = BucketKind::matched;
        bool failsTheCheck = false;
        std::vector<Entry> entries;
        std::int64_t count() const { return static_cast<std::int64_t>(entries.size()); }
        friend bool operator==(const Bucket&, const Bucket&) = default;
    };
    struct Mac {
        std::string name;
        std::optional<std::string> model;
        std::string system;
        // name · model · system, the model only when known.
        std::string line() const;
        // This computer, read once per process.
        static const Mac& current();
        friend bool operator==(const Mac&, const Mac&) = default;
    };
    struct Generation {
        std::int64_t sequence = 0;
        std::string fileName;
        friend bool operator==(const Generation&, const Generation&) = default;
    };

    static constexpr std::string_view jsonSchema = "marlox-zidodev.verification-record.1";

    Check check = Check::manifest;
    Verdict verdict = Verdict::couldNotVerify;
    std::string target;
    bool targetIsFile = false;
    std::optional<std::string> reference;
    std::optional<VerifyFolder::ManifestKind> recordFormat;
    std::optional<std::string> recordPath;
    std::vector<std::string> recordPaths;
    std::int64_t recordCount = 0;
    std::vector<std::string> recordsSetAside;
    std::vector<std::string> unlistedGenerations;
    std::vector<ChecksumKind> algorithms;
    std::optional<VerifyFolder::CompareMode> compareMode;
    std::optional<VerifyFolder::Evidence> evidence;
    std::vector<Bucket> buckets;
    std::vector<std::string> scanFailures;
    bool canceled = false;
    bool renameSearchSkipped = false;
    std::optional<bool> recordSelfConsistent;
    std::optional<double> coverage;
    std::optional<EngineText> failureReason;
    Moment startedAt{};
    Moment finishedAt{};
    double durationMs = 0;
    std::int64_t bytesChecked = 0;
    Mac mac;
    std::string appVersion;
    std::optional<Generation> generation;

    // Builders; none fails.
    static VerifyRecord manifest(const VerifyFolder::Result& result, Moment finishedAt, Mac mac, std::string appVersion);
    static VerifyRecord fingerprints(const VerifyFolder::FingerprintResult& result, Moment finishedAt, Mac mac,
                                     std::string appVersion);
    static VerifyRecord compare(const VerifyFolder::CompareResult& result, Moment finishedAt, Mac mac,
                                std::string appVersion);
    static VerifyRecord couldNotVerify(std::string target, Check check, const std::exception& error, Moment at, Mac mac,
                                       std::string appVersion);
    static Verdict verdictOf(bool passed) { return passed ? Verdict::verified : Verdict::notVerified; }

    bool incomplete() const { return !scanFailures.empty(); }
    // The first bucket of the kind, or null.
    const Bucket* bucket(BucketKind kind) const;
    std::int64_t count(BucketKind kind) const;

    // Wording, in a report language.
    static std::string title(ReportLanguage language);
    std::string headline(ReportLanguage language) const;
    std::string summary(ReportLanguage language) const;
    std::string against(ReportLanguage language) const;
    std::string compareModeText(ReportLanguage language) const;
    std::vector<std::string> reasons(ReportLanguage language) const;
    std::string strength(ReportLanguage language) const;
    std::vector<std::string> notes(ReportLanguage language) const;
    std::optional<std::string> generationNote(ReportLanguage language) const;
    std::string label(BucketKind kind, ReportLanguage language) const;
    std::string meaning(BucketKind kind, ReportLanguage language) const;
    std::string entryLine(const Entry& entry, BucketKind kind, ReportLanguage language) const;
    static std::string durationText(double milliseconds);
    std::vector<std::pair<std::string, std::string>> metaRows(ReportLanguage language, ClockFormat clock) const;
    // The whole plain-text document, ending with a line feed.
    std::string text(ReportLanguage language, ClockFormat clock) const;

    // The JSON document, always English; none when the record cannot be written faithfully (a
    // coverage or duration that is not a finite number, a text that is not UTF-8), so that no
    // empty or partial record is ever saved as if it were good.
    std::optional<std::string> json() const;

    friend bool operator==(const VerifyRecord&, const VerifyRecord&) = default;
};

std::string_view rawValue(VerifyRecord::Check check);
std::string_view rawValue(VerifyRecord::Verdict verdict);
std::string_view rawValue(VerifyRecord::BucketKind kind);
std::optional<VerifyRecord::Check> checkFromRawValue(std::string_view raw);
std::optional<VerifyRecord::Verdict> verdictFromRawValue(std::string_view raw);
std::optional<VerifyRecord::BucketKind> bucketKindFromRawValue(std::string_view raw);

}  // namespace marlox
