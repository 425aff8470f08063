#pragma once
// How long an offload of a measured card to a destination takes: the card's sustained read sets
// the floor, the destination's measured write (and read, for PRO) the total; a missing rate is
// named instead. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "model/CopyMode.h"
#include "speedtest/SpeedTestHistory.h"

namespace marlox {

struct ZidodevEstimate {
    std::int64_t bytes = 0;
    double floorSeconds = 0;
    std::optional<double> totalSeconds;
    std::optional<std::string> missing;  // present exactly when the total is not

    friend bool operator==(const ZidodevEstimate&, const ZidodevEstimate&) = default;

    struct Rates {
        std::optional<double> write;
        std::optional<double> read;
        std::optional<Moment> date;  // of the write's run, else the read's
        friend bool operator==(const Rates&, const Rates&) = default;
    };

    // None without bytes or a usable card read rate.
    static std::optional<ZidodevEstimate> make(std::int64_t bytes, std::optional<double> cardRead,
                                               const std::optional<std::string>& destinationName,
                                               std::optional<double> destinationWrite,
                                               std::optional<double> destinationRead, CopyMode tier);
    // The newest completed sustained rates of the destination, matched by UUID when both sides
    // have one, else by name.
    static Rates destinationRates(const std::optional<std::string>& volumeUUID, const std::string& volumeName,
                                  const SpeedTestHistoryFile& history);
};

}  // namespace marlox
