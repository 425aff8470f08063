#pragma once
// Keeps the computer awake while copies, tools or proxy sends run: one sleep-and-idle lock and
// one shutdown delay lock for the whole busy period, taken when work starts and given back when
// the last of it ends. When the system announces a shutdown during that period, the running
// copies are cancelled through the application's quit path (records written, no file left
// half-written under its final name) before the delay lock lets the shutdown go on.
// Main thread only.
#include <functional>
#include <memory>
#include <string_view>

#include "base/RunHoldEdge.h"
#include "desktop/PowerLocks.h"

namespace marlox::zidodev {

class RunHold {
public:
    // The reason the system shows for both locks (a catalogue key).
    static constexpr std::string_view reason = "Marlox Vudoduz is copying";

    // `cancelForShutdown` runs the quit path without its question.
    RunHold(std::shared_ptr<PowerLocks> locks, std::function<void()> cancelForShutdown);
    ~RunHold();
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;

    // Repeated calls with the same answer do nothing.
    void update(bool active);
    bool holding() const { return edge_.holding(); }

private:
    void shutdownAnnounced();

    std::shared_ptr<PowerLocks> locks_;
    std::function<void()> cancelForShutdown_;
    RunHoldEdge edge_;
};

}  // namespace marlox::zidodev
