#pragma once
// What performs one transfer's copy for the queue: the live form copies through the copy
// engine, tests and the demonstration mode script their own. Implementations are called on a
// copy thread, never on the queue's thread, and must be callable from any thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "destinations/DestinationFS.h"
#include "model/CopyProgress.h"
#include "model/TransferOptions.h"
#include "model/TransferOutcome.h"
#include "naming/Organize.h"

namespace marlox {

class CopyRunner {
public:
    // Both callbacks are called only while `run` is running, from the run's own thread.
    using ShouldCancel = std::function<bool()>;
    using MayConsumeSource = std::function<bool()>;
    using OnProgress = std::function<void(const CopyProgress&)>;

    virtual ~CopyRunner() = default;

    virtual TransferOutcome run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                                const std::string& folderName, const TransferOptions& options,
                                const std::optional<OrganizeSpec>& organize, DestinationFS* destFS,
                                const ShouldCancel& shouldCancel, const OnProgress& onProgress) = 0;

    // As above, asking `mayConsumeSource` before source files are removed. A runner that
    // cannot consume sources keeps this default, which ignores it.
    virtual TransferOutcome run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                                const std::string& folderName, const TransferOptions& options,
                                const std::optional<OrganizeSpec>& organize, DestinationFS* destFS,
                                const ShouldCancel& shouldCancel, const MayConsumeSource& mayConsumeSource,
                                const OnProgress& onProgress) {
        (void)mayConsumeSource;
        return run(source, destRoot, folderName, options, organize, destFS, shouldCancel, onProgress);
    }

    // Whether this runner copies through the copy engine itself, so the queue may join local
    // destinations of one source into one fan-out read. Scripted runners never are.
    virtual bool isEngineRunner() const { return false; }
};

}  // namespace marlox
