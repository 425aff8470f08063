#include "model/VerifyEngine.h"

#include "verify/FolderVerify.h"

namespace marlox::zidodev {

VerifyEngine VerifyEngine::real() {
    VerifyEngine engine;
    engine.discoverManifest = [](const Path& folder) { return VerifyFolder::discoverManifest(folder); };
    engine.discoverManifestForRecord = [](const Path& record) {
        return VerifyFolder::discoverManifestForRecord(record);
    };
    engine.discoverFingerprints = [](const Path& target) { return VerifyFolder::discoverFingerprints(target); };
    engine.verify = VerifyFolder::verify;
    engine.verifyStoredFingerprints = VerifyFolder::verifyStoredFingerprints;
    engine.seal = VerifyFolder::seal;
    engine.runBatch = VerifyFolder::runBatch;
    engine.compare = VerifyFolder::compare;
    return engine;
}

std::shared_ptr<const VerifyEngine> VerifyEngine::shared() {
    static const auto engine = std::make_shared<const VerifyEngine>(real());
    return engine;
}

}  // namespace marlox::zidodev
