#pragma once
// What a Card Check run wrote down as it went: findings at positions of the test data, ranges
// that came back holding another position's data, the write-rate curve, and the bytes of the test
// space per outcome. Offsets are positions in the test data, never on the card. Plain values;
// any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cardcheck/BlockMap.h"

namespace marlox::CardCheck {

namespace Findings {
struct Mismatch {
    std::int64_t offset = 0;
    std::optional<std::int64_t> foundOffset;
    int firstDifferingByte = 0;  // leading bytes that still matched
    bool operator==(const Mismatch&) const = default;
};
struct Blank {
    std::int64_t offset = 0;
    std::uint8_t byte = 0;
    bool operator==(const Blank&) const = default;
};
struct BitErrors {
    std::int64_t offset = 0;
    int bits = 0;
    bool operator==(const BitErrors&) const = default;
};
struct Unreadable {
    std::int64_t offset = 0;
    std::string reason;
    bool operator==(const Unreadable&) const = default;
};
struct ShortRead {
    std::int64_t offset = 0;
    std::int64_t expected = 0;
    std::int64_t got = 0;
    bool operator==(const ShortRead&) const = default;
};
struct WriteFailed {
    std::int64_t offset = 0;
    std::string reason;
    bool operator==(const WriteFailed&) const = default;
};
struct SetupFailed {
    std::string reason;
    bool operator==(const SetupFailed&) const = default;
};
}  // namespace Findings

struct Finding {
    std::variant<Findings::Mismatch, Findings::Blank, Findings::BitErrors, Findings::Unreadable, Findings::ShortRead,
                 Findings::WriteFailed, Findings::SetupFailed>
        value;

    template <class T> Finding(T v) : value(std::move(v)) {}
    template <class T> const T* as() const { return std::get_if<T>(&value); }

    // Absent for setupFailed.
    std::optional<std::int64_t> offset() const;
    bool provesCapacityLie() const;  // mismatch, blank
    bool lostData() const;           // mismatch, blank, bitErrors
    // The sentence in the application's language.
    std::string sentence() const;
    bool operator==(const Finding&) const = default;
};

// The test data in [start, end) read back as the data written at [foundStart, foundStart + length).
struct OverwriteRun {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t foundStart = 0;
    std::int64_t length() const { return end - start; }
    bool operator==(const OverwriteRun&) const = default;
    nlohmann::ordered_json toJson() const;
    static std::optional<OverwriteRun> fromJson(const nlohmann::json& json);
};

// Records that the block at `offset` read back as the data written at `found`; a block that
// continues the last run at the same distance extends it.
void appendOverwrite(std::vector<OverwriteRun>& runs, std::int64_t offset, std::int64_t found, std::int64_t blockSize);

// One sample of the write rate: how much had been written, and how fast it went there.
struct CurvePoint {
    std::int64_t bytes = 0;
    double bytesPerSecond = 0;

    bool operator==(const CurvePoint&) const = default;
    nlohmann::ordered_json toJson() const;
    static std::optional<CurvePoint> fromJson(const nlohmann::json& json);
};

// At most `max` points at evenly spaced rounded indices, first and last kept; unchanged when the
// list is short enough or max is below 2.
std::vector<CurvePoint> downsample(const std::vector<CurvePoint>& points, int max);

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

    Accounting() = default;
    // awaitingRead counts as not reached.
    Accounting(const BlockMap& map, std::int64_t blockSize);

    std::int64_t dataLost() const { return overwritten + blank + bitErrors + foreign; }
    std::int64_t couldNotBeRead() const { return unreadable + writeFailed; }
    std::int64_t total() const { return dataLost() + couldNotBeRead() + dataOK + notReached; }

    bool operator==(const Accounting&) const = default;
    nlohmann::ordered_json toJson() const;
    // All eight counters required.
    static std::optional<Accounting> fromJson(const nlohmann::json& json);
};

}  // namespace marlox::CardCheck
