#pragma once
// The card ledger, "card-ledger.json": one record per physical card with its offloads, erases,
// Card Check results and measured rates; the identity records are keyed on and matched by; the
// pure recording of each kind of event; reading, migrating and the one locked read-modify-write
// through which the file changes; and a record's sentences and write-rate trend.
//
// Values and pure functions may be used on any thread. `mutate` serialises every change under a
// lock of this process and an flock on "<file>.lock", so two changes, from here or from another
// process, never interleave; the file is created 0600 in a 0700 folder and replaced atomically,
// so `load` may read beside a change.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/CardIdentity.h"
#include "model/Volume.h"
#include "text/Clock.h"

namespace marlox {

// One Card Check run: its verdict's stored name, the blocks read back and confirmed, and the
// bytes of the card it covered.
struct CheckSample {
    Moment date{};
    std::string verdict;  // mostLikelyGenuine, mostLikelyCounterfeit or couldNotDetermine
    std::int64_t blocksVerified = 0;
    std::int64_t bytesCovered = 0;
    bool operator==(const CheckSample&) const = default;
};

// One rate measurement in decimal megabytes per second (1 MB = 1,000,000 bytes).
struct RateSample {
    enum class Source { cardCheck, speedTest };
    Moment date{};
    std::optional<double> writeMBps;
    std::optional<double> readMBps;
    Source source = Source::cardCheck;

    bool isEmpty() const { return !writeMBps && !readMBps; }
    // Rates in bytes per second; one that is absent, not finite or not above 0 is left out.
    static RateSample fromBytesPerSecond(Moment date, std::optional<double> write, std::optional<double> read,
                                         Source source);
    bool operator==(const RateSample&) const = default;
};

// One erase, and whether the person confirmed their ownership of the card (or authority to
// erase it) and when.
struct EraseSample {
    Moment date{};
    bool ownershipConfirmed = false;
    std::optional<Moment> ownershipConfirmedAt;
    bool operator==(const EraseSample&) const = default;
};

// The history of one card.
struct CardRecord {
    std::string key;
    SafeErase::CardIdentity identity;  // everything known about the card, merged over its events
    Moment firstSeen{};
    Moment lastSeen{};
    std::int64_t zidodevCount = 0;  // offloads
    std::int64_t eraseCount = 0;
    std::vector<CheckSample> checkSamples;  // oldest first, at most sampleCap
    std::vector<RateSample> rateSamples;    // oldest first, at most sampleCap
    std::optional<std::vector<EraseSample>> eraseSamples;  // oldest first; absent until the first erase

    const std::vector<EraseSample>& erases() const;
    bool operator==(const CardRecord&) const = default;
};

struct CardLedgerFile {
    std::int64_t version = 3;
    std::vector<CardRecord> cards;  // in the order the cards were first recorded

    // The first record with exactly this key.
    const CardRecord* record(std::string_view key) const;
    // The first record describing the same card by volume UUID, else the first with the
    // identity's key and no conflicting serial.
    const CardRecord* record(const SafeErase::CardIdentity& identity) const;
    bool operator==(const CardLedgerFile&) const = default;
};

namespace CardLedger {

inline constexpr std::int64_t currentVersion = 3;
inline constexpr std::size_t sampleCap = 50;
// Far beyond a ledger of every card a set ever used; a larger file is not read.
inline constexpr std::size_t maxFileBytes = 32u * 1024 * 1024;

// The identity records are keyed on: the UUID only when not blank, the names as given, the
// medium's own serial only when not blank, a negative size as 0; never a device node.
SafeErase::CardIdentity identity(const std::optional<std::string>& volumeUUID,
                                 const std::optional<std::string>& volumeName,
                                 const std::optional<std::string>& mediaName, std::int64_t capacityBytes,
                                 const std::optional<std::string>& mediaOwnSerial);
SafeErase::CardIdentity identity(const Volume& volume, const std::optional<std::string>& mediaOwnSerial);
// An identity from elsewhere (an erase, a speed test) made comparable: the capacity when given
// and at least 1, a blank UUID dropped, the serial and the device node always dropped.
SafeErase::CardIdentity identity(const SafeErase::CardIdentity& normalizing, std::optional<std::int64_t> capacityBytes);

// "uuid:<volume UUID as stored>" when the identity has a non-empty UUID; otherwise
// "card:<disk size>|<media name>|<volume name>", then "|<serial>" with the serial trimmed and
// lower-cased when it is not blank.
std::string key(const SafeErase::CardIdentity& identity);
// Both have a serial that is not blank, and they differ as trimmed, lower-cased text.
bool serialsConflict(const SafeErase::CardIdentity& a, const SafeErase::CardIdentity& b);
// No serial conflict and both have the same non-blank volume UUID, trimmed and lower-cased.
bool describesSameCard(const SafeErase::CardIdentity& a, const SafeErase::CardIdentity& b);

// "card-ledger.json" inside `appSupport`.
std::filesystem::path defaultPath(const std::filesystem::path& appSupport);

// The document as written: version and cards as given; none when it does not read (not JSON
// within the bounds, a required member missing or of the wrong type, an unknown rate source).
std::optional<CardLedgerFile> decode(std::string_view text);
// Pretty-printed with the keys of every object in byte order, dates as seconds since 1970;
// none when it cannot be encoded.
std::optional<std::string> encode(const CardLedgerFile& ledger);

// Every key re-derived and records of one card merged into the first, as version 3.
CardLedgerFile migrated(const CardLedgerFile& ledger);
// Never fails: a missing or unreadable file reads as an empty ledger; the file is left alone.
CardLedgerFile load(const std::filesystem::path& path);
// Writes the ledger whole; failures are not reported (the previous file then stays).
void save(const CardLedgerFile& ledger, const std::filesystem::path& path);
// The one way the ledger changes: reads and migrates the file (none there: an empty ledger),
// applies `transform` and writes its result. A file that does not read is moved aside under a
// dated name and a new ledger started; when it cannot be moved the change is dropped and the
// file stays as it was. The sentence to show in either case, else none. `transform` must not
// call `mutate`.
std::optional<std::string> mutate(const std::filesystem::path& path,
                                  const std::function<CardLedgerFile(CardLedgerFile)>& transform);
std::optional<std::string> mutate(const std::filesystem::path& path,
                                  const std::function<CardLedgerFile(CardLedgerFile)>& transform, Moment now);

// The events, each finding the card's record (by key without a serial conflict, or by volume
// UUID) or appending a new one, merging the identity and moving lastSeen forward.
CardLedgerFile recordingZidodev(CardLedgerFile ledger, const SafeErase::CardIdentity& identity, Moment date);
CardLedgerFile recordingErase(CardLedgerFile ledger, const SafeErase::CardIdentity& identity,
                              std::optional<Moment> ownershipConfirmedAt, Moment date);
CardLedgerFile recordingCheck(CardLedgerFile ledger, const SafeErase::CardIdentity& identity, const CheckSample& sample,
                              const std::optional<RateSample>& rates, Moment date);
CardLedgerFile recordingSpeedTest(CardLedgerFile ledger, const SafeErase::CardIdentity& identity,
                                  const RateSample& sample, Moment date);

// The mean write rates of the earliest and the latest third of a card's measurements.
struct RateTrend {
    double earlyMBps = 0;
    double recentMBps = 0;
    double changePercent = 0;  // negative when the card got slower
    std::int64_t sampleCount = 0;
    bool operator==(const RateTrend&) const = default;
};
// Over the measurements of the kind made last (Card Check or speed test), never mixed; none
// below three usable write rates.
std::optional<RateTrend> writeTrend(const CardRecord& record);
// Over the measurements of `source`, or all of them.
std::optional<RateTrend> writeTrend(const CardRecord& record, std::optional<RateSample::Source> source);
// One to four sentences in the interface language: counts since the first event, Card Check
// runs, confirmed ownership of the erases, and the write-rate trend.
std::vector<std::string> sentences(const CardRecord& record);

}  // namespace CardLedger
}  // namespace marlox
