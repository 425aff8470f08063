#pragma once
// One verified copy of one source folder into one transfer folder below one destination root:
// the frame that scans, lays out, places, writes, flushes, verifies, writes the hash lists and
// removes originals, each phase at its place, and returns one complete result.
// Runs synchronously on the caller's thread and never throws; the request's closures are called
// only on that thread and only during the call.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "destinations/DestinationFS.h"
#include "model/CopyMode.h"
#include "model/CopyProgress.h"
#include "model/CopyResult.h"
#include "model/HashAlgorithm.h"
#include "model/SpacePreflight.h"
#include "naming/BundleRules.h"
#include "naming/Organize.h"

namespace marlox::CopyEngine {

// The run's arguments, named as the caller gives them; the defaults are a plain Source copy.
struct CopyRequest {
    std::filesystem::path source;
    std::filesystem::path destRoot;  // makes the run's own destination when destFS is none
    std::string folderName;          // the transfer folder below the root
    CopyMode mode = CopyMode::source;
    HashAlgorithm algo = HashAlgorithm::xxh128;
    std::optional<OrganizeSpec> organize = std::nullopt;
    bool doubleReadback = false;
    bool reuseManifest = false;
    bool writeHashFile = true;     // Pro only; Source always writes the checksum list
    bool writeClassicMHL = false;  // Pro only
    bool writeASCMHL = false;      // Pro only
    bool moveWhenSameVolume = false;
    bool crossVolumeMove = false;
    bool alsoLegacyChecksum = false;
    HashAlgorithm legacyAlgo = HashAlgorithm::md5;
    std::optional<ChecksumKind> legacyChecksum = std::nullopt;
    bool writeFingerprints = false;
    std::vector<BundleRule> bundleRules = {};
    // Not owned; must outlive the call. None: a LocalFS over destRoot made by the run.
    DestinationFS* destFS = nullptr;
    DestinationCapacity destinationCapacity = DestinationCapacity::unprobed();
    std::optional<std::set<std::string>> only = std::nullopt;  // source-relative paths, exact
    std::function<bool()> shouldCancel = {};
    std::function<bool()> mayConsumeSource = {};  // none answers yes
    std::function<void(const CopyProgress&)> onProgress = {};
};

CopyResult performCopy(const CopyRequest& request);

}  // namespace marlox::CopyEngine
