#pragma once
// The options of one offload: how it is copied and proven, how it is named, and what the queue
// learnt of the destination's free space before the run. A value; equal field by field.
#include "model/CopyMode.h"
#include "model/HashAlgorithm.h"
#include "model/SpacePreflight.h"
#include "naming/IgnoreRules.h"
#include "text/Clock.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace marlox {

struct TransferOptions {
    CopyMode mode = CopyMode::verified;
    HashAlgorithm algo = HashAlgorithm::xxh64;
    std::string folderFormat;  // naming tokens; expanded when the offload is added
    std::string renameFormat;  // naming tokens; empty keeps the source names
    IgnoreRules ignore;
    std::map<std::string, std::string> elements;  // naming element values by element name
    std::set<std::string> freeTextElements;       // elements the user types per offload
    std::map<std::string, std::string> production;
    EffectiveDatePrefs effectiveDatePrefs;
    bool doubleReadback = false;
    bool reuseManifest = false;
    bool writeHashFile = false;
    bool writeClassicMHL = false;
    bool writeASCMHL = false;
    bool probeClips = false;  // for the queue only; never passed to the copy
    bool moveWhenSameVolume = false;
    bool crossVolumeMove = false;
    bool alsoLegacyChecksum = false;
    HashAlgorithm legacyAlgo = HashAlgorithm::md5;
    std::optional<ChecksumKind> legacyChecksum;
    bool writeFingerprints = true;
    std::string bundleIgnore;  // as typed; parsed into bundle rules for each run
    std::string presetName;    // empty when no preset applies
    bool continueExistingFolder = false;
    DestinationCapacity destinationCapacity;  // unprobed until the queue's probe sets it
    // Source-relative paths the copy is limited to; none copies the whole source.
    std::optional<std::set<std::string>> only;

    friend bool operator==(const TransferOptions&, const TransferOptions&) = default;
};

}  // namespace marlox
