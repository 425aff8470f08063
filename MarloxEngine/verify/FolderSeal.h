#pragma once
// Sealing a folder: every file is read and a record of their digests is written into the folder,
// as a checksum list, a classic MHL or the next generation of its ASC MHL chain. A seal records
// footage, not records: top-level hash lists nothing lists, and the ascmhl folder, are left out
// and named. A chain is only ever appended to, and only while it passes its own check; a new
// generation keeps the history's ignore rules and records a file whose digest differs from the
// history's as a failed verification. A list is only ever replaced on request, and nothing else
// already in the folder is ever overwritten. Every refusal comes before the first write.
// Synchronous on the caller's thread.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/HashAlgorithm.h"
#include "text/EngineText.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {

enum class SealFormat { checksumList, classicMHL, ascmhl };
inline constexpr SealFormat allSealFormats[] = {SealFormat::checksumList, SealFormat::classicMHL, SealFormat::ascmhl};
std::string_view rawValue(SealFormat format);
std::optional<SealFormat> sealFormatFromRawValue(std::string_view raw);
EngineText displayText(SealFormat format);
std::string displayName(SealFormat format);
bool supports(SealFormat format, ChecksumKind kind);
std::vector<ChecksumKind> offeredKinds(SealFormat format);

enum class ResealPolicy { refuse, append, replace };
std::string_view rawValue(ResealPolicy policy);
std::optional<ResealPolicy> resealPolicyFromRawValue(std::string_view raw);

struct SealOptions {
    SealFormat format = SealFormat::ascmhl;
    ChecksumKind kind = ChecksumKind::xxh128;
    ResealPolicy reseal = ResealPolicy::refuse;
    bool directoryHashes = false;
    std::optional<std::string> name;  // base name of the record; none is the folder's name
    bool noCache = true;
    friend bool operator==(const SealOptions&, const SealOptions&) = default;
};

struct SealResult {
    std::string folder;
    SealFormat format = SealFormat::ascmhl;
    ChecksumKind kind = ChecksumKind::xxh128;
    std::string manifestPath;
    std::int64_t filesSealed = 0;
    std::int64_t bytes = 0;
    std::optional<std::int64_t> generationIndex;
    std::optional<std::string> replaced;
    bool directoryHashesWritten = false;
    double durationMs = 0;
    std::vector<std::string> recordsLeftOut;  // "ascmhl/" last when anything under it was left out
    // ASC MHL: files the history's ignore patterns leave out, ascending.
    std::vector<std::string> ignoredByHistory;
    // ASC MHL: files whose digest differs from the one the history holds for them, recorded as
    // failed verifications; ascending.
    std::vector<std::string> changedFiles;

    std::optional<EngineText> recordsLeftOutText() const;
    std::optional<EngineText> ignoredByHistoryText() const;
    std::optional<EngineText> changedFilesText() const;
    friend bool operator==(const SealResult&, const SealResult&) = default;
};

// Why a seal wrote nothing (or, for couldNotWrite, not the record). Its sentence is sealFailureText's.
class SealFailure : public std::exception, public EngineTextError {
public:
    struct NotADirectory {
        std::string path;
        friend bool operator==(const NotADirectory&, const NotADirectory&) = default;
    };
    struct UnsupportedDigest {
        SealFormat format;
        ChecksumKind kind;
        friend bool operator==(const UnsupportedDigest&, const UnsupportedDigest&) = default;
    };
    // The record name holds a "/" or a NUL, or is "." or "..": it would not name one file here.
    struct InvalidName {
        std::string name;
        friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    struct IncompleteWalk {
        std::string folder;
        std::vector<std::string> places;
        friend bool operator==(const IncompleteWalk&, const IncompleteWalk&) = default;
    };
    struct NothingToSeal {
        std::string folder;
        friend bool operator==(const NothingToSeal&, const NothingToSeal&) = default;
    };
    struct UnreadableFiles {
        std::string folder;
        std::vector<std::string> files;
        friend bool operator==(const UnreadableFiles&, const UnreadableFiles&) = default;
    };
    struct AlreadySealed {
        std::string path;
        SealFormat format;
        friend bool operator==(const AlreadySealed&, const AlreadySealed&) = default;
    };
    struct ResealNotAvailable {
        SealFormat format;
        ResealPolicy policy;
        std::string why;
        friend bool operator==(const ResealNotAvailable&, const ResealNotAvailable&) = default;
    };
    struct ChainUnreadable {
        std::string path, reason;
        friend bool operator==(const ChainUnreadable&, const ChainUnreadable&) = default;
    };
    struct Canceled {
        std::string folder;
        friend bool operator==(const Canceled&, const Canceled&) = default;
    };
    struct CouldNotWrite {
        std::string path;
        friend bool operator==(const CouldNotWrite&, const CouldNotWrite&) = default;
    };
    // A generation the chain lists is missing or no longer has the C4 ID the chain records for it
    // (path: that generation); a history that fails its own check is never extended.
    struct DamagedHistory {
        std::string path;
        friend bool operator==(const DamagedHistory&, const DamagedHistory&) = default;
    };
    using Case = std::variant<NotADirectory, UnsupportedDigest, InvalidName, IncompleteWalk, NothingToSeal,
                              UnreadableFiles, AlreadySealed, ResealNotAvailable, ChainUnreadable, Canceled,
                              CouldNotWrite, DamagedHistory>;

    explicit SealFailure(Case failure);
    const Case& failure() const { return failure_; }
    template <class T> const T* as() const { return std::get_if<T>(&failure_); }
    EngineText engineText() const override;
    const char* what() const noexcept override { return english_.c_str(); }
    friend bool operator==(const SealFailure& a, const SealFailure& b) { return a.failure_ == b.failure_; }

private:
    Case failure_;
    std::string english_;
};

// Throws SealFailure.
SealResult seal(const std::filesystem::path& folder, const SealOptions& options, const ShouldCancel& shouldCancel,
                const OnProgress& onProgress);

}  // namespace marlox::VerifyFolder
