#pragma once
// The card ledger's key of a card: what the ledger, the Card Check history and the status lists
// group one physical card's events under. Pure; any thread.
#include <string>

#include "model/CardIdentity.h"

namespace marlox::CardLedger {

// "uuid:<volume UUID as stored>" when the identity has a non-empty UUID; otherwise
// "card:<disk size>|<media name>|<volume name>", then "|<serial>" with the serial trimmed and
// lower-cased when it is not blank.
std::string key(const SafeErase::CardIdentity& identity);

}  // namespace marlox::CardLedger
