#include "queue/EngineCopyRunner.h"

#include "base/FreedMemory.h"
#include "copy/CopyRun.h"

namespace marlox {

TransferOutcome EngineCopyRunner::run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                                      const std::string& folderName, const TransferOptions& options,
                                      const std::optional<OrganizeSpec>& organize, DestinationFS* destFS,
                                      const ShouldCancel& shouldCancel, const OnProgress& onProgress) {
    return run(source, destRoot, folderName, options, organize, destFS, shouldCancel, MayConsumeSource(), onProgress);
}

TransferOutcome EngineCopyRunner::run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                                      const std::string& folderName, const TransferOptions& options,
                                      const std::optional<OrganizeSpec>& organize, DestinationFS* destFS,
                                      const ShouldCancel& shouldCancel, const MayConsumeSource& mayConsumeSource,
                                      const OnProgress& onProgress) {
    // Naming, elements, production values and the preset were folded into the organize
    // settings and the folder name when the transfer was queued; they are not passed here.
    CopyEngine::CopyRequest request;
    request.source = source;
    request.destRoot = destRoot;
    request.folderName = folderName;
    applyProofOptions(options, request);
    request.organize = organize;
    request.moveWhenSameVolume = options.moveWhenSameVolume;
    request.crossVolumeMove = options.crossVolumeMove;
    request.destFS = destFS;
    request.destinationCapacity = options.destinationCapacity;
    request.only = options.only;
    request.shouldCancel = shouldCancel;
    request.mayConsumeSource = mayConsumeSource;
    request.onProgress = onProgress;
    TransferOutcome outcome(CopyEngine::performCopy(request));
    // The run's own lists are gone by now; what they took goes back to the system.
    returnFreedMemory();
    return outcome;
}

}  // namespace marlox
