#pragma once
// The transfer queue's executor on the Qt event loop of the thread that makes it (the main
// thread): posted work and delayed work run there as queued calls. Callable from any thread;
// work still pending when the last owner lets go is dropped.
#include <memory>

#include "base/Executor.h"

class QObject;

namespace marlox::zidodev {

class QtExecutor final : public Executor {
public:
    QtExecutor();
    ~QtExecutor() override;
    QtExecutor(const QtExecutor&) = delete;
    QtExecutor& operator=(const QtExecutor&) = delete;

    void post(Task task) override;
    std::shared_ptr<Scheduled> postAfter(std::chrono::milliseconds delay, Task task) override;
    bool isCurrent() const override;

private:
    QObject* context_;  // lives on the executor's thread; deleted there after the executor
};

}  // namespace marlox::zidodev
