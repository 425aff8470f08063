#pragma once
// A pro run's link in the transfer folder's ASC MHL history: one new generation file in
// "ascmhl/" and the chain file rewritten to list it. A chain is only ever extended: the run
// refuses (with its reason, as a failed manifest) when the chain there cannot be read, when the
// destinations of one pass hold different chains, or when a destination cannot be read back and
// already holds one. A chain whose generations no longer match the C4 IDs it records is damaged:
// it is not extended either, and the run only warns, since the copy itself is proven. Runs on
// the copy run's thread inside the manifest phase.
#include <optional>
#include <string>
#include <vector>

#include "copy/RunManifests.h"
#include "hashlists/ASCMHLChain.h"

namespace marlox::CopyEngine {

// True when every chain lists the reference's generations, position by position, with the same
// number, file name and C4 ID.
bool chainsAgree(const std::vector<std::vector<ASCMHL::ChainRef>>& chains,
                 const std::vector<ASCMHL::ChainRef>& reference);

// Writes the run's generation and then the chain through `manifests` (whose inputs and
// destination it uses); the generation's file name when the generation was written, even if the
// chain write then failed. Nothing, and no text, unless the mode is pro, ASC MHL was asked for
// and the run has checksum entries.
std::optional<std::string> writeRunASCMHL(RunManifests& manifests);

}  // namespace marlox::CopyEngine
