#include "model/CardLedgerRecorder.h"

#include <future>

#include "cardcheck/CardCheckHistory.h"
#include "model/Background.h"
#include "records/Logs.h"
#include "volumes/CardReader.h"

namespace marlox::zidodev {

namespace {

Moment now() { return std::chrono::system_clock::now(); }

}  // namespace

CardLedgerRecorder::CardLedgerRecorder(Options options) : options_(std::move(options)) {
    if (!options_.folder) options_.folder = [] { return Logs::defaultLogsRoot().parent_path(); };
    if (!options_.mediaSerial)
        options_.mediaSerial = [](const std::string& bsdName) { return Volumes::mediaOwnSerialNumber(bsdName); };
}

std::filesystem::path CardLedgerRecorder::ledgerPath() const { return CardLedger::defaultPath(options_.folder()); }

std::filesystem::path CardLedgerRecorder::historyPath() const {
    return CardCheckHistory::defaultPath(options_.folder());
}

void CardLedgerRecorder::record(const Volume& volume, VolumeChange change) {
    if (options_.demo || !change) return;
    worker_.add([path = ledgerPath(), volume, change = std::move(change), serial = options_.mediaSerial] {
        // The card may have left the reader meanwhile: the serial is then whatever answers now, or none.
        const auto mediaSerial = volume.bsdName ? serial(*volume.bsdName) : std::nullopt;
        const auto identity = CardLedger::identity(volume, mediaSerial);
        (void)CardLedger::mutate(path, [&](CardLedgerFile ledger) { return change(std::move(ledger), identity); });
    });
}

void CardLedgerRecorder::record(Change change) {
    if (options_.demo || !change) return;
    worker_.add([path = ledgerPath(), change = std::move(change)] { (void)CardLedger::mutate(path, change); });
}

void CardLedgerRecorder::appendHistory(const CardCheckRecord& record) {
    if (options_.demo) return;
    worker_.add([path = historyPath(), record, appended = options_.historyAppended] {
        (void)CardCheckHistory::append(record, path);
        if (appended) postToMain(appended);
    });
}

void CardLedgerRecorder::recordOffload(const Volume& card) {
    record(card, [](CardLedgerFile ledger, const SafeErase::CardIdentity& identity) {
        return CardLedger::recordingZidodev(std::move(ledger), identity, now());
    });
}

void CardLedgerRecorder::recordCheck(const Volume& card, const CheckSample& sample,
                                     const std::optional<RateSample>& rates) {
    record(card, [sample, rates](CardLedgerFile ledger, const SafeErase::CardIdentity& identity) {
        return CardLedger::recordingCheck(std::move(ledger), identity, sample, rates, now());
    });
}

void CardLedgerRecorder::recordErase(const SafeErase::CardIdentity& card, std::int64_t capacityBytes,
                                     std::optional<Moment> ownershipConfirmedAt) {
    const auto identity =
        CardLedger::identity(card, capacityBytes > 0 ? std::optional<std::int64_t>(capacityBytes) : std::nullopt);
    record([identity, ownershipConfirmedAt](CardLedgerFile ledger) {
        return CardLedger::recordingErase(std::move(ledger), identity, ownershipConfirmedAt, now());
    });
}

void CardLedgerRecorder::recordSpeedTest(const SafeErase::CardIdentity& card, const RateSample& sample) {
    const auto identity = CardLedger::identity(card, std::nullopt);
    record([identity, sample](CardLedgerFile ledger) {
        return CardLedger::recordingSpeedTest(std::move(ledger), identity, sample, now());
    });
}

void CardLedgerRecorder::drain() {
    std::promise<void> ran;
    auto done = ran.get_future();
    worker_.add([&ran] { ran.set_value(); });
    done.wait();
}

}  // namespace marlox::zidodev
