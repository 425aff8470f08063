#include "cardcheck/CardLedger.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "model/Transfer.h"
#include "text/UnicodeText.h"

namespace marlox {

namespace {

bool blank(const std::optional<std::string>& text) {
    return !text || UnicodeText::trimmingWhitespace(*text).empty();
}

// Trimmed and lower-cased; lowercased gives NFC, so equal strings are canonically equal texts.
std::string normalised(const std::string& text) { return UnicodeText::lowercased(UnicodeText::trimmingWhitespace(text)); }

std::optional<std::string> unlessBlank(const std::optional<std::string>& text) {
    return blank(text) ? std::nullopt : text;
}

template <class T>
void capped(std::vector<T>& samples) {
    if (samples.size() > CardLedger::sampleCap)
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() - CardLedger::sampleCap));
}

// The new identity's fields where present (a size only when above 0), the stored ones elsewhere.
SafeErase::CardIdentity merged(const SafeErase::CardIdentity& stored, const SafeErase::CardIdentity& fresh) {
    SafeErase::CardIdentity out;
    out.volumeUUID = fresh.volumeUUID ? fresh.volumeUUID : stored.volumeUUID;
    out.volumeName = fresh.volumeName ? fresh.volumeName : stored.volumeName;
    out.mediaName = fresh.mediaName ? fresh.mediaName : stored.mediaName;
    out.mediaSerial = fresh.mediaSerial ? fresh.mediaSerial : stored.mediaSerial;
    out.diskSizeBytes = fresh.diskSizeBytes > 0 ? fresh.diskSizeBytes : stored.diskSizeBytes;
    out.wholeDiskNode = fresh.wholeDiskNode ? fresh.wholeDiskNode : stored.wholeDiskNode;
    return out;
}

bool matchesForRecording(const CardRecord& record, const std::string& key, const SafeErase::CardIdentity& identity) {
    return (record.key == key && !CardLedger::serialsConflict(record.identity, identity)) ||
           CardLedger::describesSameCard(record.identity, identity);
}

template <class T>
std::vector<T> joinedByDate(const std::vector<T>& earlier, const std::vector<T>& later) {
    std::vector<T> out = earlier;
    out.insert(out.end(), later.begin(), later.end());
    std::stable_sort(out.begin(), out.end(), [](const T& a, const T& b) { return a.date < b.date; });
    return out;
}

CardRecord mergedRecords(const CardRecord& earlier, const CardRecord& later) {
    CardRecord out;
    out.key = later.key;
    out.identity = merged(earlier.identity, later.identity);
    out.firstSeen = later.firstSeen < earlier.firstSeen ? later.firstSeen : earlier.firstSeen;
    out.lastSeen = earlier.lastSeen > later.lastSeen ? earlier.lastSeen : later.lastSeen;
    out.zidodevCount = saturatingAdd(earlier.zidodevCount, later.zidodevCount);
    out.eraseCount = saturatingAdd(earlier.eraseCount, later.eraseCount);
    out.checkSamples = joinedByDate(earlier.checkSamples, later.checkSamples);
    capped(out.checkSamples);
    out.rateSamples = joinedByDate(earlier.rateSamples, later.rateSamples);
    capped(out.rateSamples);
    if (earlier.eraseSamples || later.eraseSamples) out.eraseSamples = joinedByDate(earlier.erases(), later.erases());
    return out;
}

// Finds or appends the card's record, brings its key, identity and lastSeen up to date, and
// hands it to `change`.
template <class Change>
CardLedgerFile recording(CardLedgerFile ledger, const SafeErase::CardIdentity& identity, Moment date, Change change) {
    const std::string key = CardLedger::key(identity);
    auto found = std::find_if(ledger.cards.begin(), ledger.cards.end(),
                              [&](const CardRecord& r) { return matchesForRecording(r, key, identity); });
    if (found != ledger.cards.end()) {
        found->key = key;
        found->identity = merged(found->identity, identity);
        if (date >= found->lastSeen) found->lastSeen = date;
        change(*found);
    } else {
        CardRecord fresh;
        fresh.key = key;
        fresh.identity = identity;
        fresh.firstSeen = fresh.lastSeen = date;
        change(fresh);
        ledger.cards.push_back(std::move(fresh));
    }
    return ledger;
}

const std::vector<EraseSample>& noErases() {
    static const std::vector<EraseSample> none;
    return none;
}

}  // namespace

RateSample RateSample::fromBytesPerSecond(Moment date, std::optional<double> write, std::optional<double> read,
                                          Source source) {
    const auto mbps = [](std::optional<double> rate) -> std::optional<double> {
        if (!rate || !std::isfinite(*rate) || *rate <= 0) return std::nullopt;
        return *rate / 1'000'000;
    };
    return RateSample{date, mbps(write), mbps(read), source};
}

const std::vector<EraseSample>& CardRecord::erases() const { return eraseSamples ? *eraseSamples : noErases(); }

const CardRecord* CardLedgerFile::record(std::string_view key) const {
    for (const CardRecord& r : cards)
        if (r.key == key) return &r;
    return nullptr;
}

const CardRecord* CardLedgerFile::record(const SafeErase::CardIdentity& identity) const {
    for (const CardRecord& r : cards)
        if (CardLedger::describesSameCard(r.identity, identity)) return &r;
    const std::string key = CardLedger::key(identity);
    for (const CardRecord& r : cards)
        if (r.key == key && !CardLedger::serialsConflict(r.identity, identity)) return &r;
    return nullptr;
}

namespace CardLedger {

SafeErase::CardIdentity identity(const std::optional<std::string>& volumeUUID,
                                 const std::optional<std::string>& volumeName,
                                 const std::optional<std::string>& mediaName, std::int64_t capacityBytes,
                                 const std::optional<std::string>& mediaOwnSerial) {
    SafeErase::CardIdentity id;
    id.volumeUUID = unlessBlank(volumeUUID);
    id.volumeName = volumeName;
    id.mediaName = mediaName;
    id.mediaSerial = unlessBlank(mediaOwnSerial);
    id.diskSizeBytes = std::max<std::int64_t>(capacityBytes, 0);
    return id;
}

SafeErase::CardIdentity identity(const Volume& volume, const std::optional<std::string>& mediaOwnSerial) {
    return identity(volume.volumeUUID, volume.name, volume.mediaName, volume.totalBytes, mediaOwnSerial);
}

SafeErase::CardIdentity identity(const SafeErase::CardIdentity& normalizing, std::optional<std::int64_t> capacityBytes) {
    const std::int64_t size = capacityBytes && *capacityBytes >= 1 ? *capacityBytes : normalizing.diskSizeBytes;
    return identity(normalizing.volumeUUID, normalizing.volumeName, normalizing.mediaName, size, std::nullopt);
}

std::string key(const SafeErase::CardIdentity& identity) {
    if (identity.volumeUUID && !identity.volumeUUID->empty()) return "uuid:" + *identity.volumeUUID;
    std::string key = fmt::format("card:{}|{}|{}", identity.diskSizeBytes, identity.mediaName.value_or(""),
                                  identity.volumeName.value_or(""));
    if (!blank(identity.mediaSerial)) key += "|" + normalised(*identity.mediaSerial);
    return key;
}

bool serialsConflict(const SafeErase::CardIdentity& a, const SafeErase::CardIdentity& b) {
    return !blank(a.mediaSerial) && !blank(b.mediaSerial) && normalised(*a.mediaSerial) != normalised(*b.mediaSerial);
}

bool describesSameCard(const SafeErase::CardIdentity& a, const SafeErase::CardIdentity& b) {
    return !serialsConflict(a, b) && !blank(a.volumeUUID) && !blank(b.volumeUUID) &&
           normalised(*a.volumeUUID) == normalised(*b.volumeUUID);
}

CardLedgerFile migrated(const CardLedgerFile& ledger) {
    CardLedgerFile out;
    out.version = currentVersion;
    for (CardRecord record : ledger.cards) {
        record.key = key(record.identity);
        auto found = std::find_if(out.cards.begin(), out.cards.end(), [&](const CardRecord& r) {
            return matchesForRecording(r, record.key, record.identity);
        });
        if (found != out.cards.end()) *found = mergedRecords(*found, record);
        else out.cards.push_back(std::move(record));
    }
    return out;
}

CardLedgerFile recordingZidodev(CardLedgerFile ledger, const SafeErase::CardIdentity& identity, Moment date) {
    return recording(std::move(ledger), identity, date,
                     [](CardRecord& r) { r.zidodevCount = saturatingAdd(r.zidodevCount, 1); });
}

CardLedgerFile recordingErase(CardLedgerFile ledger, const SafeErase::CardIdentity& identity,
                              std::optional<Moment> ownershipConfirmedAt, Moment date) {
    return recording(std::move(ledger), identity, date, [&](CardRecord& r) {
        r.eraseCount = saturatingAdd(r.eraseCount, 1);
        if (!r.eraseSamples) r.eraseSamples.emplace();
        r.eraseSamples->push_back(EraseSample{date, ownershipConfirmedAt.has_value(), ownershipConfirmedAt});
    });
}

CardLedgerFile recordingCheck(CardLedgerFile ledger, const SafeErase::CardIdentity& identity, const CheckSample& sample,
                              const std::optional<RateSample>& rates, Moment date) {
    return recording(std::move(ledger), identity, date, [&](CardRecord& r) {
        r.checkSamples.push_back(sample);
        capped(r.checkSamples);
        if (rates && !rates->isEmpty()) {
            r.rateSamples.push_back(*rates);
            capped(r.rateSamples);
        }
    });
}

CardLedgerFile recordingSpeedTest(CardLedgerFile ledger, const SafeErase::CardIdentity& identity,
                                  const RateSample& sample, Moment date) {
    return recording(std::move(ledger), identity, date, [&](CardRecord& r) {
        if (sample.isEmpty()) return;
        r.rateSamples.push_back(sample);
        capped(r.rateSamples);
    });
}

}  // namespace CardLedger
}  // namespace marlox
