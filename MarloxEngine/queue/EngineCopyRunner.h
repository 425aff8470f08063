#pragma once
// The live copy runner: each run is one verified copy by the copy engine, its result turned into
// the queue's outcome. Stateless; any thread.
#include "naming/BundleRules.h"
#include "queue/CopyRunner.h"

namespace marlox {

// The proof and list switches of a transfer's options, as every copy request of the engine
// (one run, or a fan-out) takes them.
template <class Request> void applyProofOptions(const TransferOptions& options, Request& request) {
    request.mode = options.mode;
    request.algo = options.algo;
    request.doubleReadback = options.doubleReadback;
    request.reuseManifest = options.reuseManifest;
    request.writeHashFile = options.writeHashFile;
    request.writeClassicMHL = options.writeClassicMHL;
    request.writeASCMHL = options.writeASCMHL;
    request.alsoLegacyChecksum = options.alsoLegacyChecksum;
    request.legacyAlgo = options.legacyAlgo;
    request.legacyChecksum = options.legacyChecksum;
    request.writeFingerprints = options.writeFingerprints;
    request.bundleRules = CopyEngine::BundleRules::parse(options.bundleIgnore);
}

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
