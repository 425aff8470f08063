#pragma once
// The taskbar entry's progress while offloads run: a bar with the copy progress of the cards in
// progress and a count of those cards, kept in step with the transfer queue at most every
// 500 ms. A card whose copies have all ended leaves the bar; when none is left the entry is
// cleared once. Main thread only.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Transfer.h"

namespace marlox::zidodev {

class AppModel;

// The taskbar's entry of this application. Inert: the desktop shows nothing.
class TaskbarEntry {
public:
    virtual ~TaskbarEntry() = default;
    // `progress` in 0…1.
    virtual void show(std::int64_t count, double progress) {
        (void)count;
        (void)progress;
    }
    virtual void clear() {}
};

class DockProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int throttleMs = 500;

    struct Summary {
        std::int64_t activeCards = 0;
        TransferProgressBar bar = TransferProgressBar::empty();
        friend bool operator==(const Summary&, const Summary&) = default;
    };
    // A transfer's card volume UUID, when the queue knows it.
    using UUIDLookup = std::function<std::optional<std::string>(const std::string& transferId)>;

    // The cards with a transfer not yet ended, and one bar over all their transfers (their
    // ended ones included); cards whose transfers have all ended are left out.
    static Summary summary(const std::vector<Transfer>& transfers, const UUIDLookup& uuid);

    explicit DockProgress(std::shared_ptr<TaskbarEntry> entry, QObject* parent = nullptr);

    // Follows the model's queue from now on; a second call, also with another model, is ignored.
    void attach(AppModel& model);
    // Brings the entry in step with the list.
    void update(const std::vector<Transfer>& transfers);
    bool showing() const { return showing_; }

private:
    void deliver();

    std::shared_ptr<TaskbarEntry> entry_;
    QPointer<AppModel> model_;
    bool attached_ = false;
    bool showing_ = false;
    bool pending_ = false;
    QTimer throttle_;
};

}  // namespace marlox::zidodev
