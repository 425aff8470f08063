#include "desktop/DockProgress.h"

#include "cardcheck/CardVerdict.h"
#include "model/AppModel.h"

namespace marlox::zidodev {

DockProgress::Summary DockProgress::summary(const std::vector<Transfer>& transfers, const UUIDLookup& uuid) {
    Summary result;
    std::vector<Transfer> active;
    for (const auto& [key, members] : CardVerdict::group(transfers, uuid)) {
        const bool running =
            std::any_of(members.begin(), members.end(), [](const Transfer& t) { return !t.state.isTerminal(); });
        if (!running) continue;
        ++result.activeCards;
        active.insert(active.end(), members.begin(), members.end());
    }
    result.bar = TransferProgressBar::aggregate(active);
    return result;
}

DockProgress::DockProgress(std::shared_ptr<TaskbarEntry> entry, QObject* parent)
    : QObject(parent), entry_(entry ? std::move(entry) : std::make_shared<TaskbarEntry>()) {
    throttle_.setSingleShot(true);
    throttle_.setInterval(throttleMs);
    connect(&throttle_, &QTimer::timeout, this, [this] {
        if (!pending_) return;
        pending_ = false;
        deliver();
    });
}

void DockProgress::attach(AppModel& model) {
    if (attached_) return;
    attached_ = true;
    model_ = &model;
    // The first list goes at once; after that the newest of each interval.
    connect(&model, &AppModel::changed, this, [this] {
        if (throttle_.isActive()) {
            pending_ = true;
            return;
        }
        deliver();
    });
    deliver();
}

void DockProgress::deliver() {
    if (!model_) return;
    update(model_->manager().transfers());
    throttle_.start();
}

void DockProgress::update(const std::vector<Transfer>& transfers) {
    QPointer<AppModel> model = model_;
    const auto lookup = [model](const std::string& id) -> std::optional<std::string> {
        if (!model) return std::nullopt;
        const auto identity = model->manager().cardIdentity(id);
        return identity ? identity->volumeUUID : std::nullopt;
    };
    const Summary now = summary(transfers, lookup);
    if (now.activeCards < 1) {
        if (!showing_) return;
        entry_->clear();
        showing_ = false;
        return;
    }
    entry_->show(now.activeCards, now.bar.copyFraction());
    showing_ = true;
}

}  // namespace marlox::zidodev
