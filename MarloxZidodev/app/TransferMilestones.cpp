#include "app/TransferMilestones.h"

#include <QPointer>

#include "model/AppModel.h"

namespace marlox::zidodev {

std::vector<std::string> TransferMilestones::signatureOf(const std::vector<Transfer>& transfers) {
    std::vector<std::string> signature;
    signature.reserve(transfers.size());
    for (const auto& t : transfers) signature.push_back(t.id + ":" + std::string(t.state.rawValue()));
    return signature;
}

void TransferMilestones::subscribe(AppModel& model) {
    if (subscribed_) return;
    subscribed_ = true;
    QPointer<AppModel> source(&model);
    connect(&model, &AppModel::changed, this, [this, source] {
        if (source) publish(source->manager().transfers());
    });
    publish(model.manager().transfers());
}

void TransferMilestones::publish(const std::vector<Transfer>& transfers) {
    auto next = signatureOf(transfers);
    // The first list always passes, the empty one included.
    if (delivered_ && next == signature_) return;
    delivered_ = true;
    signature_ = std::move(next);
    emit signatureChanged();
}

}  // namespace marlox::zidodev
