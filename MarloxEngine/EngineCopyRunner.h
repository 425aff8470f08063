#pragma once
// The live copy runner: each run is one verified copy by the copy engine, its result turned into
// the queue's outcome. Stateless; any thread.
#include "CopyRunner.h"

namespace marlox {

class EngineCopyRunner final : public CopyRunner {
public:
    TransferOutcome run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                        const std::string& folderName, const TransferOptions& options,
                        const std::optional<OrganizeSpec>& organize, DestinationFS* destFS,
                        const ShouldCancel& shouldCancel, const OnProgress& onProgress) override;
    TransferOutcome run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                        const std::string& folderName, const TransferOptions& options,
                        const std::optional<OrganizeSpec>& organize, DestinationFS* destFS,
                        const ShouldCancel& shouldCancel, const MayConsumeSource& mayConsumeSource,
                        const OnProgress& onProgress) override;
    bool isEngineRunner() const override { return true; }
};

}  // namespace marlox
