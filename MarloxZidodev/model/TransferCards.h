#pragma once
// The transfers list's cards: every transfer grouped under the camera card it read (a relayed
// cascade copy under the card it came from), each card with its counts, its safe-to-erase
// verdict and one row per destination. One grouping per change of the model, shared by every
// screen that shows cards (the transfers list, the source badges); opening Safe Erase from a
// card and its refusals.
//
// Thread rule: main thread only.
#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cardcheck/CardVerdict.h"
#include "model/CopyMode.h"
#include "model/PostDeliveryBadge.h"
#include "model/Transfer.h"
#include "queue/TransferManager.h"
#include "sources/Continuation.h"

namespace marlox::zidodev {

class AppModel;

// One card's Safe Erase check against the watched backup folders.
struct SafeEraseStatus {
    enum class Kind { verified, missing, ineligible, notScanned, scanning, noBackups, unusableBackups };
    Kind kind = Kind::notScanned;
    std::int64_t count = 0;  // verified: files found; missing: files not found
    std::string deviceNode;
    std::string reason;  // ineligible only
    friend bool operator==(const SafeEraseStatus&, const SafeEraseStatus&) = default;
};

struct TransferCardRow {
    Transfer transfer;
    CopyMode mode = CopyMode::verified;  // as queued; Fast when the queue no longer knows
    std::string destinationName;
    std::optional<Continuation::Decision> continuation;
    PostDeliveryBadge postDelivery = PostDeliveryBadge::none;
    friend bool operator==(const TransferCardRow&, const TransferCardRow&) = default;
};

struct TransferCard {
    CardVerdict::CardKey key;
    std::string name;
    std::optional<std::string> camera;
    std::int64_t files = 0;  // the largest count among the card's transfers, not their sum
    std::int64_t bytes = 0;
    CardVerdict::Summary summary;
    std::optional<std::string> volumePath;
    std::vector<TransferCardRow> rows;
    std::optional<TransferManager::CurrentFile> now;
    friend bool operator==(const TransferCard&, const TransferCard&) = default;

    // No copy running, waiting or failed, and no report still being written.
    bool isFinished() const;
};

class TransferCards : public QObject {
    Q_OBJECT
public:
    explicit TransferCards(AppModel& model, QObject* parent = nullptr);

    // As of the model's last change.
    const std::vector<TransferCard>& cards() const { return cards_; }

    // Grouping, for any list of transfers.
    std::vector<TransferCard> transferCards(const std::vector<Transfer>& transfers) const;
    // The summary shown beside a source: the later card with that path whose recorded UUID
    // does not contradict the volume now mounted there.
    std::optional<CardVerdict::Summary> cardSummary(const std::string& path, const std::vector<TransferCard>& cards) const;
    std::optional<CardVerdict::Summary> cardSummary(const std::string& path) const { return cardSummary(path, cards_); }
    // The drive a destination lies on: a bucket's name, the enclosing mounted drive, else the
    // path's last component (never the start-up disk's name).
    std::string driveName(const std::string& path, const std::vector<std::string>& mountPaths) const;
    CardVerdict::BackupGate backupGate(const std::string& mount) const;

    // Safe Erase's findings by card mount path. Setting them regroups the cards.
    const std::map<std::string, SafeEraseStatus>& safeEraseStatus() const { return safeEraseStatus_; }
    void setSafeEraseStatus(std::map<std::string, SafeEraseStatus> status);

    // The card's "Erase card…" action: opens the Safe Erase sheet for a card that is safe to
    // erase, else posts why not.
    void openSafeErase(const TransferCard& card);
    // A card whose copies just settled: Safe Erase checks it against the backups again.
    void recheckSafeErase(const std::string& cardPath);

    // Regroups now (the model's change signal does this on its own).
    void refresh();

signals:
    void cardsChanged();
    // Safe Erase is asked to check the card at this mount path again.
    void recheckRequested(const QString& cardPath);

private:
    TransferCard transferCard(const CardVerdict::CardKey& key, const std::vector<Transfer>& transfers,
                              const std::vector<std::string>& mountPaths) const;
    std::vector<std::string> mountPaths() const;

    AppModel& model_;
    std::vector<TransferCard> cards_;
    std::map<std::string, SafeEraseStatus> safeEraseStatus_;
    std::vector<std::string> settledPaths_;
};

}  // namespace marlox::zidodev
