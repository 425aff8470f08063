#pragma once
// Fingerprints: the proven digest of a delivered file kept on the file itself, in one extended
// attribute per digest kind, with the moment it was written and the copy mode that proved it.
// Writing answers an outcome value, inspecting a verdict; nothing here throws. The ledger
// gathers the outcomes of one copy into counts and warning sentences.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "io/Xattr.h"
#include "model/CopyMode.h"
#include "model/HashAlgorithm.h"
#include "text/Clock.h"
#include "text/EngineText.h"
#include "text/ReadFailure.h"

namespace marlox {

namespace Fingerprint {

// The attribute of a kind is keyPrefix + the kind's stored name.
inline constexpr std::string_view keyPrefix = "com.marlox.zidodev.hash.";
// Linux keeps attributes of ordinary files in the user namespace: on disk a key reads
// "user.com.marlox.zidodev.hash.xxh128".
inline constexpr std::string_view attributeNamespace = "user.";

struct Stored {
    ChecksumKind kind;
    std::string digest;
    std::optional<std::string> writtenAt;  // the second field as written, not interpreted
    std::optional<std::string> mode;       // the third field as written
    std::string raw;                       // the whole value as read
    friend bool operator==(const Stored&, const Stored&) = default;
};

class Inspection {
public:
    struct Found {
        std::vector<Stored> fingerprints;  // preference order, never empty
        friend bool operator==(const Found&, const Found&) = default;
    };
    // No fingerprint, or a volume that holds no extended attributes.
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    using Value = std::variant<Found, ReadFailure, None>;

    static Inspection found(std::vector<Stored> fingerprints) { return Inspection(Found{std::move(fingerprints)}); }
    static Inspection unreadable(EngineText reason) { return Inspection(ReadFailure{std::move(reason)}); }
    static Inspection none() { return Inspection(None{}); }

    const Value& value() const { return value_; }
    const Found* ifFound() const { return std::get_if<Found>(&value_); }
    const ReadFailure* ifUnreadable() const { return std::get_if<ReadFailure>(&value_); }
    bool isNone() const { return std::holds_alternative<None>(value_); }
    friend bool operator==(const Inspection&, const Inspection&) = default;

private:
    explicit Inspection(Value value) : value_(std::move(value)) {}
    Value value_;
};

// The answer of every destination's fingerprint operation. `errorNumber` is the errno of the
// failing system call, 0 when none failed.
class WriteOutcome {
public:
    struct Written {
        friend bool operator==(const Written&, const Written&) = default;
    };
    // The destination kind carries no fingerprints at all.
    struct NotApplicable {
        EngineText reason;
        friend bool operator==(const NotApplicable&, const NotApplicable&) = default;
    };
    // The volume refuses extended attributes, so every other file there will fail alike.
    struct VolumeCannotCarry {
        std::int32_t errorNumber;
        EngineText reason;
        friend bool operator==(const VolumeCannotCarry&, const VolumeCannotCarry&) = default;
    };
    // This one file could not be given its fingerprint.
    struct Failed {
        std::int32_t errorNumber;
        EngineText reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Value = std::variant<Written, NotApplicable, VolumeCannotCarry, Failed>;

    static WriteOutcome written() { return WriteOutcome(Written{}); }
    static WriteOutcome notApplicable(EngineText reason) { return WriteOutcome(NotApplicable{std::move(reason)}); }
    static WriteOutcome volumeCannotCarry(std::int32_t errorNumber, EngineText reason) {
        return WriteOutcome(VolumeCannotCarry{errorNumber, std::move(reason)});
    }
    static WriteOutcome failed(std::int32_t errorNumber, EngineText reason) {
        return WriteOutcome(Failed{errorNumber, std::move(reason)});
    }

    const Value& value() const { return value_; }
    bool isWritten() const { return std::holds_alternative<Written>(value_); }
    friend bool operator==(const WriteOutcome&, const WriteOutcome&) = default;

private:
    explicit WriteOutcome(Value value) : value_(std::move(value)) {}
    Value value_;
};

// SHA-1 ranks above MD5.
inline constexpr std::array<ChecksumKind, 5> preferenceOrder{ChecksumKind::xxh128, ChecksumKind::xxh64,
                                                             ChecksumKind::sha1, ChecksumKind::md5, ChecksumKind::c4};

// errno values that say the volume holds no extended attributes, rather than that one file
// failed. ENOTSUP and EOPNOTSUPP are one value on Linux.
extern const std::array<int, 3> volumeRefusalErrnos;
bool isVolumeRefusal(int errorNumber);

// The volume facts and the capability decision live with the attribute calls.
using VolumeFacts = Xattr::VolumeFacts;
using Xattr::nativeAttributes;

// The system calls fingerprints make: the attribute calls, plus what the read-only retry needs
// (answer -1 and set errno on failure). Tests replace members to provoke failures a real volume
// will not give on demand.
struct SystemCalls : Xattr::SystemCalls {
    std::function<int(const char* path, struct stat* info)> lstat;
    std::function<int(const char* path, mode_t mode)> chmod;

    static const SystemCalls& real();
};

// The attribute name of a kind, as the product names it (without the user namespace).
std::string key(ChecksumKind kind);
// The kind of an attribute name when it is the prefix plus a kind's stored name.
std::optional<ChecksumKind> kind(std::string_view key);

// "<digest> <UTC time yyyy-MM-ddTHH:mm:ssZ> <mode stored name>", whole seconds.
std::string value(std::string_view digest, CopyMode mode, Moment at);
// None unless the first token of the value is a well-formed digest of the kind.
std::optional<Stored> parse(std::string_view value, ChecksumKind kind);

// Never fails: every problem is an outcome. A malformed digest is refused before the file
// is touched; a read-only regular file is given its fingerprint and keeps its permissions.
WriteOutcome write(const std::string& path, ChecksumKind kind, std::string_view digest, CopyMode mode, Moment at,
                   const SystemCalls& calls = SystemCalls::real());

Inspection inspect(const std::string& path, const SystemCalls& calls = SystemCalls::real());
// The found fingerprints, empty when there are none or they cannot be read.
std::vector<Stored> read(const std::string& path, const SystemCalls& calls = SystemCalls::real());

// The outcomes of one copy to one destination. Shared by the copy's threads: every member
// takes the ledger's lock for its whole duration and calls nothing outside while holding it.
class Ledger {
public:
    static constexpr std::size_t cap = 50;  // failure lines kept

    struct Snapshot {
        std::int64_t written = 0;
        std::int64_t failed = 0;
        std::int64_t skipped = 0;  // files left without a fingerprint after a refusal or not attempted
        std::optional<EngineText> volumeRefusal;
        std::optional<EngineText> notApplicable;
        std::optional<ChecksumKind> kind;  // of the first outcome recorded
        std::vector<EngineText> lines;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;

        // The sentences for the copy's warnings: the failure lines, then what was left unnamed,
        // then the refusal, then the not-applicable reason.
        std::vector<EngineText> warningLines() const;
    };

    Ledger() = default;
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    void record(std::string_view rel, ChecksumKind kind, const WriteOutcome& outcome);
    void recordSkipped();
    // False for the rest of the copy once the destination refused or does not apply.
    bool shouldAttempt() const;
    Snapshot snapshot() const;

private:
    mutable std::mutex lock_;
    std::int64_t written_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t skippedAfterRefusal_ = 0;
    std::optional<EngineText> volumeRefusal_;
    std::optional<EngineText> notApplicable_;
    std::optional<ChecksumKind> kind_;
    std::vector<EngineText> lines_;
};

}  // namespace Fingerprint

namespace FingerprintPolicy {

// Only Pro reads the delivered bytes back, so only its digest describes the copy.
bool writesFingerprint(CopyMode mode);
// Why fingerprints are or are not written in the mode, in the application language.
std::string reason(CopyMode mode);

}  // namespace FingerprintPolicy

}  // namespace marlox
