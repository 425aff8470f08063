#pragma once
// The engine calls the verification tools make, gathered so that tests can put a controllable
// stand-in in place of one of them. Every member is the engine's own function by default.
// Immutable once built; shared between the main thread and the jobs.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "verify/BatchRun.h"
#include "verify/FingerprintCheck.h"
#include "verify/FolderCompare.h"
#include "verify/FolderSeal.h"
#include "verify/RecordDiscovery.h"
#include "verify/VerifyResults.h"

namespace marlox::zidodev {

struct VerifyEngine {
    using Path = std::filesystem::path;
    std::function<VerifyFolder::DiscoveredManifest(const Path&)> discoverManifest;
    std::function<VerifyFolder::RecordFolder(const Path&)> discoverManifestForRecord;
    std::function<VerifyFolder::DiscoveredFingerprints(const Path&)> discoverFingerprints;
    std::function<VerifyFolder::Result(const Path&, const std::optional<VerifyFolder::DiscoveredManifest>&, bool,
                                       std::optional<int>, const VerifyFolder::ShouldCancel&,
                                       const VerifyFolder::OnProgress&)>
        verify;
    std::function<VerifyFolder::FingerprintResult(const Path&, const std::optional<VerifyFolder::DiscoveredFingerprints>&,
                                                  bool, const VerifyFolder::ShouldCancel&,
                                                  const VerifyFolder::OnProgress&)>
        verifyStoredFingerprints;
    std::function<VerifyFolder::SealResult(const Path&, const VerifyFolder::SealOptions&,
                                           const VerifyFolder::ShouldCancel&, const VerifyFolder::OnProgress&)>
        seal;
    std::function<VerifyFolder::BatchReport(const std::vector<Path>&, const VerifyFolder::BatchOperation&,
                                            const VerifyFolder::ShouldCancel&, const VerifyFolder::OnFolderStart&,
                                            const VerifyFolder::OnProgress&, const VerifyFolder::OnItemFinished&)>
        runBatch;
    std::function<VerifyFolder::CompareResult(const Path&, const Path&, VerifyFolder::CompareMode,
                                              const VerifyFolder::ShouldCancel&, const VerifyFolder::OnProgress&)>
        compare;

    // The engine itself.
    static VerifyEngine real();
    static std::shared_ptr<const VerifyEngine> shared();
};

}  // namespace marlox::zidodev
