#include "speedtest/ZidodevEstimate.h"

#include <algorithm>
#include <cmath>

#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox {
namespace {

bool usable(std::optional<double> rate) { return rate && std::isfinite(*rate) && *rate > 0; }

}  // namespace

std::optional<ZidodevEstimate> ZidodevEstimate::make(std::int64_t bytes, std::optional<double> cardRead,
                                                     const std::optional<std::string>& destinationName,
                                                     std::optional<double> destinationWrite,
                                                     std::optional<double> destinationRead, CopyMode tier) {
    if (bytes <= 0 || !usable(cardRead)) return std::nullopt;
    const auto b = static_cast<double>(bytes);
    ZidodevEstimate e{bytes, b / *cardRead, std::nullopt, std::nullopt};
    if (!destinationName) {
        e.missing = EngineText("Choose a destination to estimate an offload. Until then, the card read alone is the floor.", {}).app();
        return e;
    }
    const std::string name = Bidi::isolated(*destinationName);
    if (!usable(destinationWrite)) {
        e.missing = EngineText("“%@” has no speed test on record, so its write rate is not known and no offload time is "
                               "estimated. Test it once to see one.",
                               {name})
                        .app();
        return e;
    }
    double copy = b / std::min(*destinationWrite, *cardRead);
    if (tier == CopyMode::pro) {
        if (!usable(destinationRead)) {
            e.missing = EngineText("PRO reads every copy back from “%@”, and no sustained read of it is on record, so no "
                                   "offload time is estimated.",
                                   {name})
                            .app();
            return e;
        }
        copy += b / *destinationRead;
    }
    e.totalSeconds = std::max(e.floorSeconds, copy);
    return e;
}

ZidodevEstimate::Rates ZidodevEstimate::destinationRates(const std::optional<std::string>& volumeUUID,
                                                         const std::string& volumeName,
                                                         const SpeedTestHistoryFile& history) {
    std::vector<const SpeedTestRun*> runs;
    for (const auto& r : history.runs) {
        if (r.completion != SpeedTest::Completion::completed) continue;
        const bool mine = volumeUUID && r.volumeUUID ? *volumeUUID == *r.volumeUUID : r.volumeName == volumeName;
        if (mine) runs.push_back(&r);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const SpeedTestRun* a, const SpeedTestRun* b) { return a->date > b->date; });
    Rates rates;
    const SpeedTestRun* writeRun = nullptr;
    const SpeedTestRun* readRun = nullptr;
    for (const SpeedTestRun* r : runs) {
        if (!writeRun && r->write && r->write->sustained) writeRun = r;
        if (!readRun && r->read && r->read->sustained) readRun = r;
    }
    if (writeRun) rates.write = writeRun->write->sustained;
    if (readRun) rates.read = readRun->read->sustained;
    if (writeRun) rates.date = writeRun->date;
    else if (readRun) rates.date = readRun->date;
    return rates;
}

}  // namespace marlox
