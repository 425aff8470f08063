#include "model/TransferCards.h"

#include <algorithm>

#include "model/AppModel.h"
#include "model/ModelText.h"
#include "model/TransferSource.h"

namespace marlox::zidodev {

namespace {
CardVerdict::BackupGate gate(CardVerdict::BackupGate::Kind kind, std::int64_t missing = 0, std::string refusal = {}) {
    CardVerdict::BackupGate g;
    g.kind = kind;
    g.missingFiles = missing;
    g.refusal = std::move(refusal);
    return g;
}
}  // namespace

bool TransferCard::isFinished() const {
    return summary.active == 0 && summary.waiting == 0 && summary.failed == 0 &&
           std::none_of(rows.begin(), rows.end(), [](const TransferCardRow& r) { return r.postDelivery.isWorking(); });
}

TransferCards::TransferCards(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    connect(&model_, &AppModel::changed, this, &TransferCards::refresh);
    refresh();
}

void TransferCards::refresh() {
    auto fresh = transferCards(model_.manager().transfers());
    // The backup check of a card runs again once its copies have settled.
    std::vector<std::string> settled;
    for (const auto& card : fresh)
        if (card.summary.active == 0 && card.summary.waiting == 0) settled.push_back(card.key.path);
    for (const auto& path : settled)
        if (std::find(settledPaths_.begin(), settledPaths_.end(), path) == settledPaths_.end()) recheckSafeErase(path);
    settledPaths_ = std::move(settled);
    if (fresh == cards_) return;
    cards_ = std::move(fresh);
    emit cardsChanged();
}

void TransferCards::setSafeEraseStatus(std::map<std::string, SafeEraseStatus> status) {
    safeEraseStatus_ = std::move(status);
    refresh();
}

std::vector<std::string> TransferCards::mountPaths() const {
    std::vector<std::string> paths;
    for (const auto& v : model_.volumes()) paths.push_back(v.path);
    return paths;
}

std::vector<TransferCard> TransferCards::transferCards(const std::vector<Transfer>& transfers) const {
    const auto mounts = mountPaths();
    auto& manager = model_.manager();
    const auto groups = CardVerdict::group(transfers, [&](const std::string& id) -> std::optional<std::string> {
        const auto identity = manager.cardIdentity(id);
        return identity ? identity->volumeUUID : std::nullopt;
    });
    std::vector<TransferCard> cards;
    cards.reserve(groups.size());
    for (const auto& [key, members] : groups) cards.push_back(transferCard(key, members, mounts));
    return cards;
}

TransferCard TransferCards::transferCard(const CardVerdict::CardKey& key, const std::vector<Transfer>& transfers,
                                         const std::vector<std::string>& mountPaths) const {
    auto& manager = model_.manager();
    const TransferSource& source = transfers.front().originSource();
    TransferCard card;
    card.key = key;
    card.volumePath = CardVerdict::cardMount(source.path, mountPaths);
    const auto volume = card.volumePath ? model_.volume(*card.volumePath) : std::nullopt;

    std::vector<CardVerdict::Copy> copies;
    for (const auto& t : transfers) {
        const CopyMode mode = manager.queuedMode(t.id).value_or(CopyMode::verified);
        copies.push_back(CardVerdict::Copy(t, mode));
        card.rows.push_back(TransferCardRow{t, mode, driveName(t.destRoot, mountPaths), manager.continuationDecision(t.id),
                                            manager.postDelivery(t.id).value_or(PostDeliveryBadge::none)});
        card.files = std::max(card.files, t.stats.totalFiles);
        card.bytes = std::max(card.bytes, t.stats.totalBytes);
    }
    const CardVerdict::Card facts{
        .sourcePath = source.path,
        .volumePath = card.volumePath,
        .recordedUUID = key.volumeUUID,
        .liveUUID = volume ? volume->volumeUUID : std::nullopt,
        .backup = card.volumePath ? backupGate(*card.volumePath)
                                  : gate(CardVerdict::BackupGate::Kind::checking)};
    card.summary = CardVerdict::summarize(copies, facts);

    std::string camera = source.cameraBrand.value_or("");
    if (source.cameraModel && !source.cameraModel->empty()) camera += (camera.empty() ? "" : " ") + *source.cameraModel;
    if (!camera.empty()) card.camera = camera;

    // The file a copy is writing now: one still copying before one already reading back.
    const Transfer* shown = nullptr;
    for (const auto& t : transfers) {
        if (!t.state.isActive()) continue;
        if (t.stats.phase == TransferPhase::copy) {
            shown = &t;
            break;
        }
        if (!shown) shown = &t;
    }
    if (shown) card.now = manager.currentFile(shown->id);
    card.name = SourceLabel::display(source.name, source.label);
    return card;
}

std::optional<CardVerdict::Summary> TransferCards::cardSummary(const std::string& path,
                                                               const std::vector<TransferCard>& cards) const {
    const auto key = CardVerdict::makeKey(path, std::nullopt);
    std::optional<std::string> live;
    bool liveKnown = false;
    if (const auto v = model_.volume(path); v && v->volumeUUID) {
        liveKnown = true;
        live = CardVerdict::normalizedUUID(v->volumeUUID);  // blank: matches only cards without one
    }
    for (auto it = cards.rbegin(); it != cards.rend(); ++it) {
        if (it->key.path != key.path) continue;
        if (!liveKnown || !it->key.volumeUUID || it->key.volumeUUID == live) return it->summary;
    }
    return std::nullopt;
}

std::string TransferCards::driveName(const std::string& path, const std::vector<std::string>& mountPaths) const {
    if (isBucket(path)) {
        if (const auto v = model_.volume(path)) return v->name;
    } else {
        const auto mount = CardVerdict::enclosingMount(path, mountPaths);
        if (mount && (CardVerdict::normalizedPath(*mount) != "/" || path == "/")) {
            if (const auto v = model_.volume(*mount)) return v->name;
        }
        if (const auto v = model_.volume(path)) return v->name;
    }
    return lastComponent(path);
}

CardVerdict::BackupGate TransferCards::backupGate(const std::string& mount) const {
    using G = CardVerdict::BackupGate;
    const auto& volumes = model_.volumes();
    const bool eligible = std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) {
        return v.path == mount && v.isRemovable && v.isEjectable && !v.isInternal && v.kind != VolumeKind::system &&
               v.kind != VolumeKind::network && v.kind != VolumeKind::cloud;
    });
    if (!eligible)
        return gate(G::Kind::ineligible,
                    0, say("Safe Erase only erases removable, ejectable cards, and this volume is not one."));
    const auto it = safeEraseStatus_.find(mount);
    if (it == safeEraseStatus_.end()) return gate(G::Kind::checking);
    using S = SafeEraseStatus::Kind;
    switch (it->second.kind) {
    case S::verified: return gate(G::Kind::verified);
    case S::missing: return gate(G::Kind::missing, it->second.count);
    case S::ineligible: return gate(G::Kind::ineligible, 0, it->second.reason);
    case S::notScanned:
    case S::scanning: return gate(G::Kind::checking);
    case S::noBackups: return gate(G::Kind::noBackupFolders);
    case S::unusableBackups: return gate(G::Kind::unusableBackupFolders);
    }
    return gate(G::Kind::checking);
}

void TransferCards::openSafeErase(const TransferCard& held) {
    const auto title = say("Safe Erase not opened for %@", {isolated(held.name)});
    const auto now = transferCards(model_.manager().transfers());
    const auto card = std::find_if(now.begin(), now.end(), [&](const TransferCard& c) { return c.key == held.key; });
    if (card == now.end()) {
        model_.notify(AppNotification::Kind::actionFailed, title, say("That card is no longer on the transfer list."));
        return;
    }
    if (!CardVerdict::isSafeToErase(card->summary.verdict) || !card->volumePath) {
        model_.notify(AppNotification::Kind::actionFailed, title, CardVerdict::sentence(card->summary.verdict).app());
        return;
    }
    if (const auto refusal = model_.toolOpenRefusal(AppModel::ActiveSheet::safeErase)) {
        model_.notify(AppNotification::Kind::actionFailed, title, *refusal);
        return;
    }
    model_.showSheet(AppModel::ActiveSheet::safeErase, true);
}

void TransferCards::recheckSafeErase(const std::string& cardPath) { emit recheckRequested(QString::fromStdString(cardPath)); }

}  // namespace marlox::zidodev
