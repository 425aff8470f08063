#include "desktop/RunHold.h"

#include "model/ModelText.h"

namespace marlox::zidodev {

RunHold::RunHold(std::shared_ptr<PowerLocks> locks, std::function<void()> cancelForShutdown)
    : locks_(locks ? std::move(locks) : std::make_shared<PowerLocks>()),
      cancelForShutdown_(std::move(cancelForShutdown)) {
    locks_->onShutdown = [this] { shutdownAnnounced(); };
}

RunHold::~RunHold() { locks_->onShutdown = nullptr; }

void RunHold::update(bool active) {
    const auto step = edge_.update(active);
    if (!step) return;
    if (*step == RunHoldEdge::Step::take) {
        const std::string why = say(std::string(reason));
        locks_->take(PowerLocks::Kind::sleepAndIdle, why);
        locks_->take(PowerLocks::Kind::shutdownDelay, why);
    } else {
        locks_->release(PowerLocks::Kind::sleepAndIdle);
        locks_->release(PowerLocks::Kind::shutdownDelay);
    }
}

void RunHold::shutdownAnnounced() {
    // Without a hold there is no delay lock, and nothing of ours is in flight.
    if (!edge_.holding()) return;
    if (cancelForShutdown_) cancelForShutdown_();
    // The quit path has cancelled the copies and written their records by now (or given up
    // waiting); the shutdown may go on.
    locks_->release(PowerLocks::Kind::shutdownDelay);
}

}  // namespace marlox::zidodev
