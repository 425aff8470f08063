#pragma once
// The outcome of one Card Check run: what was planned and proven, the findings and block map,
// how writing ended, timings and rates, the verdict decided from them, and the numbers and
// sentences derived from it all. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cardcheck/BlockMap.h"
#include "cardcheck/CardCheckFindings.h"
#include "cardcheck/CardCheckPattern.h"

namespace marlox::CardCheck {

// How the write phase ended.
namespace Stops {
struct ReachedTop {
    bool operator==(const ReachedTop&) const = default;
};
struct CheckBackFailed {
    std::int64_t writtenAt = 0;
    std::optional<std::int64_t> lastCleanAt;
    bool operator==(const CheckBackFailed&) const = default;
};
struct CheckBackUnreadable {
    std::int64_t writtenAt = 0;
    std::optional<std::int64_t> lastCleanAt;
    bool operator==(const CheckBackUnreadable&) const = default;
};
struct Cancelled {
    std::int64_t writtenAt = 0;
    bool operator==(const Cancelled&) const = default;
};
struct NoSpace {
    std::int64_t writtenAt = 0;
    bool operator==(const NoSpace&) const = default;
};
struct WriteFailed {
    std::int64_t writtenAt = 0;
    bool operator==(const WriteFailed&) const = default;
};
struct FlushFailed {
    bool operator==(const FlushFailed&) const = default;
};
struct SetupFailed {
    bool operator==(const SetupFailed&) const = default;
};
}  // namespace Stops

using Stop = std::variant<Stops::ReachedTop, Stops::CheckBackFailed, Stops::CheckBackUnreadable, Stops::Cancelled,
                          Stops::NoSpace, Stops::WriteFailed, Stops::FlushFailed, Stops::SetupFailed>;
// {"<case>": {"writtenAt": …, "lastCleanAt": …}}.
nlohmann::ordered_json stopToJson(const Stop& stop);
// None for any object without exactly one known key; `error` gets the reason.
std::optional<Stop> stopFromJson(const nlohmann::json& json, std::string* error = nullptr);

enum class Verdict { mostLikelyGenuine, mostLikelyCounterfeit, couldNotDetermine };
std::string_view rawValue(Verdict verdict);
std::optional<Verdict> verdictFromRawValue(std::string_view raw);
std::string headline(Verdict verdict);   // application language
std::string qualifier(Verdict verdict);  // the verdict's fixed sentence, application language

// Which kind of lost data dominates.
enum class Signature { none, wrapAround, writesDiscarded, bitErrors };
std::string_view rawValue(Signature signature);
std::optional<Signature> signatureFromRawValue(std::string_view raw);

// The allowance of used space under which a card still counts as empty.
bool isEffectivelyEmpty(std::int64_t used, std::int64_t total);
// "0:07", "12:05", "2h 05m".
std::string clock(double seconds);

struct Result {
    Mode mode = Mode::full;
    Verdict verdict = Verdict::couldNotDetermine;
    std::int64_t blockSize = 0;
    std::int64_t blocksPlanned = 0;
    std::int64_t blocksVerified = 0;
    std::int64_t bytesCovered = 0;
    std::int64_t claimedFreeBytes = 0;
    std::int64_t claimedTotalBytes = 0;
    std::int64_t usedBytes = 0;
    std::vector<Finding> findings;
    bool cancelled = false;
    std::int64_t durationMs = 0;
    std::uint64_t nonce = 0;
    std::uint64_t seed = 0;
    std::optional<double> writeRate;
    std::optional<double> readRate;
    std::optional<BlockMap> map;
    std::optional<Stop> stop;
    std::vector<OverwriteRun> overwriteRuns;
    std::vector<CurvePoint> writeCurve;
    std::int64_t bytesWritten = 0;
    std::int64_t bytesReadBack = 0;
    std::int64_t writeMs = 0;
    std::int64_t readMs = 0;
    std::int64_t freeBytesAtStart = 0;
    std::int64_t reserveBytes = 0;
    std::optional<std::string> filesystem;
    std::int64_t checkBacks = 0;
    std::optional<std::string> cleanupFailure;
    // False when the read-back may have come from a cache (a file system that refused direct
    // reads, or one behind FUSE): such a read-back cannot prove a card genuine.
    bool readsBypassedCache = true;

    static constexpr int findingsShown = 8;

    bool operator==(const Result&) const = default;

    std::optional<std::int64_t> firstBadOffset() const;
    double coverageFraction() const;
    std::string coverageText() const;  // "100 %", "3.0 %"
    Accounting accounting() const;
    bool reachedTop() const;
    bool emptyAtStart() const;
    Signature signature() const;
    std::optional<std::int64_t> boundary() const;
    std::optional<std::int64_t> realStorageBytes() const;

    // The sentences, in the application's language.
    std::string qualifier() const;
    std::string coverageLine() const;
    std::string freeSpaceCaveat() const;
    std::vector<std::string> evidence() const;

    // "1,234,567", "-1,234".
    static std::string grouped(std::int64_t value);
};

// Counterfeit on any proof of lost data; otherwise genuine only when every planned block was
// verified, nothing went unproven and the reads came from the medium.
Verdict decide(std::int64_t blocksPlanned, std::int64_t blocksVerified, const std::vector<Finding>& findings,
               const std::optional<BlockMap>& map, bool readsBypassedCache = true);
// `inputs` with its verdict decided and freeBytesAtStart = claimedFreeBytes + reserveBytes.
Result verdict(Result inputs);

}  // namespace marlox::CardCheck
