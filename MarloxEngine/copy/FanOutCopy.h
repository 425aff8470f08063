#pragma once
// One source to several local destinations at once, one result per destination in their order.
// Whenever the destinations' existing contents let every run name files alike, one copy run
// writes through a fan-out destination, so each chunk is read from the card once and written to
// all; otherwise the destinations are copied independently, at most two reading the source at a
// time. Never throws; runs on the calling thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "destinations/FanOutFS.h"
#include "io/Xattr.h"
#include "model/CopyMode.h"
#include "model/CopyResult.h"
#include "model/HashAlgorithm.h"
#include "naming/BundleRules.h"
#include "naming/Organize.h"

namespace marlox::CopyEngine {

struct FanOutRequest {
    std::filesystem::path source;
    std::vector<FanOutDestination> destinations;
    std::string folderName;
    CopyMode mode = CopyMode::source;
    HashAlgorithm algo = HashAlgorithm::xxh128;
    std::optional<OrganizeSpec> organize = std::nullopt;
    bool doubleReadback = false;
    bool reuseManifest = false;
    bool writeHashFile = true;
    bool writeClassicMHL = false;
    bool writeASCMHL = false;
    bool alsoLegacyChecksum = false;
    HashAlgorithm legacyAlgo = HashAlgorithm::md5;
    std::optional<ChecksumKind> legacyChecksum = std::nullopt;
    bool writeFingerprints = false;
    std::vector<BundleRule> bundleRules = {};
    std::shared_ptr<SourceReadCounter> sourceReads = nullptr;
};

// Independent copies of one source that may read it at the same time: more would make a card
// seek between files and read slower for everyone.
inline constexpr std::size_t maxConcurrentSourceReaders = 2;

std::vector<CopyResult> performFanOutCopy(const FanOutRequest& request);

}  // namespace marlox::CopyEngine
