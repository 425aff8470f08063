#include "model/QtExecutor.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "model/MainThread.h"

namespace marlox::zidodev {

namespace {

class Delayed final : public Executor::Scheduled {
public:
    // Read on the executor's thread when the timer fires; set from any thread.
    std::atomic<bool> cancelled{false};
    void cancel() override { cancelled.store(true); }
};

}  // namespace

QtExecutor::QtExecutor() : context_(new QObject) {}

QtExecutor::~QtExecutor() { context_->deleteLater(); }

void QtExecutor::post(Task task) { MainThread::post(context_, std::move(task)); }

std::shared_ptr<Executor::Scheduled> QtExecutor::postAfter(std::chrono::milliseconds delay, Task task) {
    auto handle = std::make_shared<Delayed>();
    QObject* context = context_;
    // The timer must start on the executor's thread, whichever thread asks.
    MainThread::post(context_, [context, delay, handle, task = std::move(task)]() mutable {
        if (handle->cancelled.load()) return;
        QTimer::singleShot(delay, context, [handle, task = std::move(task)] {
            if (!handle->cancelled.load()) task();
        });
    });
    return handle;
}

bool QtExecutor::isCurrent() const { return QThread::currentThread() == context_->thread(); }

}  // namespace marlox::zidodev
