#pragma once
// Condenses the transfer queue into a signature that changes only at milestones: a transfer
// added or removed, moved in the list, or changing state. Progress of a running copy leaves it
// alone, so observers (the Tools menu) re-evaluate at milestones only. Main thread only.
#include <QObject>

#include <string>
#include <vector>

#include "model/Transfer.h"

namespace marlox::zidodev {

class AppModel;

class TransferMilestones : public QObject {
    Q_OBJECT
public:
    // One "<id>:<state>" per transfer, in list order.
    static std::vector<std::string> signatureOf(const std::vector<Transfer>& transfers);

    explicit TransferMilestones(QObject* parent = nullptr) : QObject(parent) {}

    // Follows the model's queue from now on; a second call, also with another model, is ignored.
    void subscribe(AppModel& model);
    // Takes a published list: a signature equal to the last one is dropped.
    void publish(const std::vector<Transfer>& transfers);
    const std::vector<std::string>& signature() const { return signature_; }

signals:
    void signatureChanged();

private:
    std::vector<std::string> signature_;
    bool subscribed_ = false;
    bool delivered_ = false;
};

}  // namespace marlox::zidodev
