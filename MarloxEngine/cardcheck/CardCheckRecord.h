#pragma once
// The stored account of one finished Card Check as the history file keeps it, and reading it
// back. Everything in it was fixed when the run ended (sentences as rendered then, verdict and
// signature as their stored words). Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cardcheck/BlockMap.h"
#include "model/CardIdentity.h"
#include "text/Clock.h"
#include "volumes/CardReader.h"

namespace marlox::CardCheck {

// Bytes of the test space per outcome.
struct Accounting {
    std::int64_t dataOK = 0;
    std::int64_t overwritten = 0;
    std::int64_t blank = 0;
    std::int64_t bitErrors = 0;
    std::int64_t foreign = 0;
    std::int64_t unreadable = 0;
    std::int64_t writeFailed = 0;
    std::int64_t notReached = 0;

    bool operator==(const Accounting&) const = default;
    // All eight counters required.
    static std::optional<Accounting> fromJson(const nlohmann::json& json);
};

// One sample of the write rate: how much had been written, and how fast it went there.
struct CurvePoint {
    std::int64_t bytes = 0;
    double bytesPerSecond = 0;

    bool operator==(const CurvePoint&) const = default;
    static std::optional<CurvePoint> fromJson(const nlohmann::json& json);
};

}  // namespace marlox::CardCheck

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
    // The history file's form, its date in seconds since 1970. None when a required member is
    // missing, null or of another type, or a nested value does not read; other keys are ignored.
    static std::optional<CardCheckRecord> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
