#pragma once
// The stored account of one finished Card Check as the history file keeps it, and reading it
// back. Everything in it was fixed when the run ended (sentences as rendered then, verdict and
// signature as their stored words). Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cardcheck/CardCheckFindings.h"
#include "cardcheck/CardCheckResult.h"
#include "model/CardIdentity.h"
#include "text/Clock.h"
#include "volumes/CardReader.h"

namespace marlox {

struct CardCheckRecord {
    std::string id;  // the run's nonce in 16 hex digits
    Moment date{};
    SafeErase::CardIdentity card;
    std::string cardName;
    std::optional<Volumes::ReaderInfo> reader;
    std::optional<std::string> filesystem;
    std::string mode;
    std::string verdict;    // "mostLikelyGenuine", "mostLikelyCounterfeit", "couldNotDetermine"
    std::string signature;  // "none", "wrapAround", "writesDiscarded", "bitErrors"
    std::string qualifier;
    std::string coverageLine;
    std::vector<std::string> evidence;
    std::int64_t claimedTotalBytes = 0;
    std::int64_t freeBytesAtStart = 0;
    std::int64_t usedBytes = 0;
    std::int64_t testSpaceBytes = 0;
    std::int64_t reserveBytes = 0;
    std::int64_t blockSize = 0;
    double coverageFraction = 0;
    bool reachedTop = false;
    bool cancelled = false;
    bool stoppedEarly = false;
    std::optional<std::int64_t> boundaryBytes;
    std::optional<std::int64_t> realStorageBytes;
    CardCheck::Accounting accounting;
    CardCheck::BlockMap map;
    std::int64_t durationMs = 0;
    std::int64_t writeMs = 0;
    std::int64_t readMs = 0;
    std::int64_t bytesWritten = 0;
    std::int64_t bytesReadBack = 0;
    std::string nonceHex;
    std::string seedHex;
    std::optional<double> averageWriteMBps;
    std::optional<double> averageReadMBps;
    std::vector<CardCheck::CurvePoint> writeCurve;
    std::string appVersion;

    bool operator==(const CardCheckRecord&) const = default;
    // None for a verdict text that is none of the three.
    std::optional<CardCheck::Verdict> verdictValue() const;
    // The none signature for an unknown text.
    CardCheck::Signature signatureValue() const;
    // Keys in field order, the date in seconds since 1970; absent optionals left out.
    nlohmann::ordered_json toJson() const;
    // The history file's form, its date in seconds since 1970. None when a required member is
    // missing, null or of another type, or a nested value does not read; other keys are ignored.
    static std::optional<CardCheckRecord> fromJson(const nlohmann::json& json);
};

namespace CardCheckHistory {

// The most write-curve points a record keeps.
inline constexpr int curvePoints = 120;

// The record of a finished run; its sentences are rendered now, in the application's language.
CardCheckRecord record(const CardCheck::Result& result, const SafeErase::CardIdentity& card, std::string cardName,
                       std::optional<Volumes::ReaderInfo> reader, Moment date, std::string appVersion);

}  // namespace CardCheckHistory
}  // namespace marlox
