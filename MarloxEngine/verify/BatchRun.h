#pragma once
// One operation, verification against each folder's own records or a seal with one set of
// options, applied to a list of folders one after another. A folder's failure never stops the
// batch; only cancellation does. Synchronous on the caller's thread; never throws.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/EngineText.h"
#include "verify/FolderSeal.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {

class BatchOperation {
public:
    static BatchOperation seal(SealOptions options) { return BatchOperation(options, false); }
    static BatchOperation verify(bool noCache) { return BatchOperation(std::nullopt, noCache); }
    const std::optional<SealOptions>& sealOptions() const { return seal_; }
    bool isSeal() const { return seal_.has_value(); }
    bool noCache() const { return seal_ ? seal_->noCache : noCache_; }
    EngineText displayText() const;
    std::string displayName() const { return displayText().app(); }
    friend bool operator==(const BatchOperation&, const BatchOperation&) = default;

private:
    BatchOperation(std::optional<SealOptions> seal, bool noCache) : seal_(std::move(seal)), noCache_(noCache) {}
    std::optional<SealOptions> seal_;
    bool noCache_ = false;
};

struct BatchItem {
    enum class Outcome { sealed, verified, failed, notAttempted };
    std::string folder;
    Outcome outcome = Outcome::failed;
    bool passed = false;
    EngineText detailText = EngineText::verbatim("");
    std::optional<Result> verify;
    std::optional<SealResult> seal;
    std::string detail() const { return detailText.app(); }
};
std::string_view rawValue(BatchItem::Outcome outcome);

struct BatchReport {
    EngineText operationText = EngineText::verbatim("");
    std::vector<BatchItem> items;
    bool canceled = false;
    double durationMs = 0;
    std::string operation() const { return operationText.app(); }
    std::int64_t succeeded() const;
    std::int64_t failed() const;
    std::int64_t notAttempted() const;
    bool allSucceeded() const;
};

using OnFolderStart = std::function<void(std::int64_t index, std::int64_t count, const std::string& folder)>;
using OnItemFinished = std::function<void(const BatchItem&)>;

BatchReport runBatch(const std::vector<std::filesystem::path>& folders, const BatchOperation& operation,
                     const ShouldCancel& shouldCancel, const OnFolderStart& onFolderStart,
                     const OnProgress& onProgress, const OnItemFinished& onItemFinished);

}  // namespace marlox::VerifyFolder
