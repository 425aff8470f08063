#include "verify/BatchRun.h"

#include <algorithm>
#include <chrono>

#include "verify/FolderVerify.h"
#include "verify/VerifySentences.h"

namespace marlox::VerifyFolder {

EngineText BatchOperation::displayText() const {
    if (!seal_) return EngineText("Verify", {});
    return EngineText("Seal (%@, %@)", {VerifyFolder::displayText(seal_->format), seal_->kind.displayName()});
}

std::string_view rawValue(BatchItem::Outcome outcome) {
    switch (outcome) {
    case BatchItem::Outcome::sealed: return "sealed";
    case BatchItem::Outcome::verified: return "verified";
    case BatchItem::Outcome::failed: return "failed";
    case BatchItem::Outcome::notAttempted: return "notAttempted";
    }
    return "failed";
}

std::int64_t BatchReport::succeeded() const {
    return std::count_if(items.begin(), items.end(), [](const BatchItem& i) { return i.passed; });
}

std::int64_t BatchReport::failed() const {
    return std::count_if(items.begin(), items.end(), [](const BatchItem& i) { return i.outcome == BatchItem::Outcome::failed; });
}

std::int64_t BatchReport::notAttempted() const {
    return std::count_if(items.begin(), items.end(),
                         [](const BatchItem& i) { return i.outcome == BatchItem::Outcome::notAttempted; });
}

bool BatchReport::allSucceeded() const {
    return !canceled && !items.empty() && std::all_of(items.begin(), items.end(), [](const BatchItem& i) { return i.passed; });
}

BatchReport runBatch(const std::vector<std::filesystem::path>& folders, const BatchOperation& operation,
                     const ShouldCancel& shouldCancel, const OnFolderStart& onFolderStart,
                     const OnProgress& onProgress, const OnItemFinished& onItemFinished) {
    const auto clockStart = std::chrono::steady_clock::now();
    const auto cancel = [&] { return shouldCancel && shouldCancel(); };
    BatchReport report;
    bool stop = false;
    const auto count = static_cast<std::int64_t>(folders.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const std::filesystem::path& folder = folders[static_cast<std::size_t>(i)];
        BatchItem item;
        item.folder = folder.string();
        if (stop || cancel()) {
            stop = true;
            item.outcome = BatchItem::Outcome::notAttempted;
            item.detailText = EngineText("Not attempted: the batch was canceled before this folder.", {});
        } else {
            if (onFolderStart) onFolderStart(i, count, item.folder);
            if (!operation.isSeal()) {
                try {
                    Result result = verify(folder, std::nullopt, operation.noCache(), std::nullopt, shouldCancel, onProgress);
                    item.passed = result.passed();
                    item.outcome = item.passed ? BatchItem::Outcome::verified : BatchItem::Outcome::failed;
                    item.detailText = verdictText(result);
                    stop = result.canceled;
                    item.verify = std::move(result);
                } catch (const std::exception& error) {
                    item.outcome = BatchItem::Outcome::failed;
                    item.detailText = EngineText("No check was made. %@", {failureText(error)});
                }
            } else {
                try {
                    SealResult sealed = seal(folder, *operation.sealOptions(), shouldCancel, onProgress);
                    item.outcome = BatchItem::Outcome::sealed;
                    item.passed = true;
                    EngineText sentence =
                        sealed.replaced
                            ? EngineText("Sealed %lld files as a %@ (%@), replacing %@.",
                                         {sealed.filesSealed, VerifyFolder::displayText(sealed.format),
                                          sealed.kind.displayName(), *sealed.replaced})
                            : EngineText("Sealed %lld files as a %@ (%@).",
                                         {sealed.filesSealed, VerifyFolder::displayText(sealed.format),
                                          sealed.kind.displayName()});
                    for (const auto& note :
                         {sealed.changedFilesText(), sealed.recordsLeftOutText(), sealed.ignoredByHistoryText()})
                        if (note) sentence = EngineText("%@ %@", {sentence, *note});
                    item.detailText = std::move(sentence);
                    item.seal = std::move(sealed);
                } catch (const SealFailure& failure) {
                    item.outcome = BatchItem::Outcome::failed;
                    item.detailText = sealFailureText(failure);
                    stop = failure.as<SealFailure::Canceled>() != nullptr;
                } catch (const std::exception& error) {
                    item.outcome = BatchItem::Outcome::failed;
                    item.detailText = sealFailureText(error);
                }
            }
        }
        if (onItemFinished) onItemFinished(item);
        report.items.push_back(std::move(item));
    }
    report.operationText = operation.displayText();
    report.canceled = stop || cancel();
    report.durationMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clockStart).count();
    return report;
}

}  // namespace marlox::VerifyFolder
