#pragma once
// Seeding the roll counter from the folders already on the destinations, without ever holding the
// main thread: each destination is listed on a worker of its own, and whatever has not answered
// when the time limit runs out (a hung network mount) counts as unreadable. The listing budget of
// 20,000 is shared out evenly between the destinations. Start and answer on the main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "naming/CounterScan.h"

class QObject;

namespace marlox::zidodev::CounterSeeding {

inline constexpr int budget = 20000;
inline constexpr int maxDepth = 2;
inline constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::seconds(10)};

// One destination's listing; by default Tokens::scanCounterDetailed over that root alone.
using ScanRoot = std::function<Tokens::CounterScan(
    const std::string& root, const std::optional<std::string>& folderFormat, int maxDepth, int budget)>;

// Lists `roots` and calls `done` once, on `context`'s thread, with the merged scan: at the latest
// when `timeLimit` has passed. Nothing is called when `context` is gone by then. No root gives
// the empty scan at once.
void start(const std::vector<std::string>& roots, const std::string& folderFormat, QObject* context,
           std::function<void(const Tokens::CounterScan&)> done, std::chrono::milliseconds timeLimit = defaultTimeLimit,
           ScanRoot scan = {});

// The notice title for a scan that may have missed folders; none for a complete scan.
// "Counter set to 18, but this is a guess: could not read ⁨s3://b⁩. Check it before offloading."
std::optional<std::string> guessNotice(const Tokens::CounterScan& scan);

}  // namespace marlox::zidodev::CounterSeeding
