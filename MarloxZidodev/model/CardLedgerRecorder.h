#pragma once
// The application's one writer of the card ledger and the Card Check history: finished
// offloads of removable cards, Card Checks, safe erases and speed tests are written on one
// background thread, one at a time in the order they were asked for, so a Card Check's history
// entry always lands before its ledger entry. Callers are never answered: an unreadable file is
// kept aside or the event dropped by the engine, silently. Demo mode reads and writes nothing.
//
// Calls come on the main thread; the work items hold copies and may outlive the caller's screen.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cardcheck/CardCheckRecord.h"
#include "cardcheck/CardLedger.h"
#include "model/SerialWorker.h"
#include "model/Volume.h"

namespace marlox::zidodev {

class CardLedgerRecorder {
public:
    struct Options {
        bool demo = false;
        // The folder both files live in, asked afresh for every event (default: the folder that
        // holds the default logs root).
        std::function<std::filesystem::path()> folder;
        // The medium's own serial for a device name (default: the device registry's answer).
        std::function<std::optional<std::string>(const std::string& bsdName)> mediaSerial;
        // Called on the main thread after each history append (the status's tool results).
        std::function<void()> historyAppended;
    };
    explicit CardLedgerRecorder(Options options);

    using VolumeChange = std::function<CardLedgerFile(CardLedgerFile, const SafeErase::CardIdentity&)>;
    using Change = std::function<CardLedgerFile(CardLedgerFile)>;

    // The volume's identity, with the medium's own serial when the reader shows it, is built on
    // the worker and handed to `change` with the ledger.
    void record(const Volume& volume, VolumeChange change);
    // `change` carries its own identity.
    void record(Change change);
    void appendHistory(const CardCheckRecord& record);

    // The occasions, each stamped on the worker with the time it runs.
    void recordOffload(const Volume& card);
    void recordCheck(const Volume& card, const CheckSample& sample, const std::optional<RateSample>& rates);
    // `capacityBytes` above 0 replaces the identity's size.
    void recordErase(const SafeErase::CardIdentity& card, std::int64_t capacityBytes,
                     std::optional<Moment> ownershipConfirmedAt);
    void recordSpeedTest(const SafeErase::CardIdentity& card, const RateSample& sample);

    // Waits until every item given so far has run (tests, and the quit path).
    void drain();

    std::filesystem::path ledgerPath() const;
    std::filesystem::path historyPath() const;

private:
    Options options_;
    SerialWorker worker_;  // last: joined first, while the options still exist
};

}  // namespace marlox::zidodev
