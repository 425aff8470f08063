#pragma once
// The boxes that carry a check's cancel request (CancelBox), its newest progress and a batch's
// finished rows between the engine's threads and the main thread. Each is guarded by its own
// lock, held for one read or write of one field and never together with another lock. Shared
// between the main thread and one background job (through shared_ptr).
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/CancelBox.h"
#include "base/LatestBox.h"
#include "base/PathText.h"
#include "verify/BatchRun.h"
#include "verify/VerifyResults.h"

namespace marlox::zidodev {

// The newest progress of a check not yet taken by the main thread.
using VerifyProgressBox = LatestBox<VerifyFolder::Progress>;

// A batch's items finished and not yet moved to the model, and the folder now being worked on.
class VerifyBatchRowBox {
public:
    void folderStarted(const std::string& folderPath) {
        std::string name = PathText::lastComponent(folderPath);
        std::lock_guard lock(mutex_);
        folder_ = std::move(name);
    }
    void append(const VerifyFolder::BatchItem& item) {
        std::lock_guard lock(mutex_);
        pending_.push_back(item);
    }
    std::vector<VerifyFolder::BatchItem> takePending() {
        std::lock_guard lock(mutex_);
        return std::exchange(pending_, {});
    }
    std::optional<std::string> folder() const {
        std::lock_guard lock(mutex_);
        return folder_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<VerifyFolder::BatchItem> pending_;
    std::optional<std::string> folder_;
};

}  // namespace marlox::zidodev
