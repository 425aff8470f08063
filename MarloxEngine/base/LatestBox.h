#pragma once
// The newest value a background job reports (its progress), for another thread to read: a newer
// value replaces the one there, nothing queues. Shared between the job and its reader (through
// shared_ptr); each access takes the lock, held for that one access only.
#include <mutex>
#include <optional>
#include <utility>

namespace marlox {

template <class T>
class LatestBox {
public:
    void store(const T& value) {
        std::lock_guard lock(mutex_);
        latest_ = value;
    }
    // The newest value, left in place.
    std::optional<T> latest() const {
        std::lock_guard lock(mutex_);
        return latest_;
    }
    // The newest value not yet taken.
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(latest_, std::nullopt);
    }

private:
    mutable std::mutex mutex_;
    std::optional<T> latest_;
};

}  // namespace marlox
