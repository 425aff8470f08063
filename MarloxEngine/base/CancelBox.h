#pragma once
// A cancel request that a background job polls. Once cancelled, stays cancelled. Shared between
// the thread that asks and the job (through shared_ptr); each access takes the lock.
#include <mutex>

namespace marlox {

class CancelBox {
public:
    bool cancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
};

}  // namespace marlox
