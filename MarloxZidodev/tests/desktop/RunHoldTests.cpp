#include "desktop/RunHold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlox::zidodev {
namespace {

// Records every lock asked for and given back, in order.
class RecordingLocks : public PowerLocks {
public:
    void take(Kind kind, const std::string& why) override { calls.push_back("take " + name(kind) + " (" + why + ")"); }
    void release(Kind kind) override { calls.push_back("release " + name(kind)); }
    static std::string name(Kind kind) { return kind == Kind::sleepAndIdle ? "sleep:idle" : "shutdown"; }
    std::vector<std::string> calls;
};

const std::string take = "take sleep:idle (Marlox Vudoduz is copying)";
const std::string delay = "take shutdown (Marlox Vudoduz is copying)";
const std::string free1 = "release sleep:idle";
const std::string free2 = "release shutdown";

struct HoldCase {
    const char* name;
    std::vector<bool> updates;
    std::vector<std::string> calls;
    bool holding;
};

TEST(RunHold, TakesAndGivesBackBothLocksOncePerBusyPeriod) {
    const std::vector<HoldCase> cases{
        {"nothing busy", {false, false}, {}, false},
        {"one transfer queued", {true}, {take, delay}, true},
        {"ten updates while busy", std::vector<bool>(10, true), {take, delay}, true},
        {"the last transfer ends", {true, true, false}, {take, delay, free1, free2}, false},
        {"two busy periods",
         {true, false, false, true, false},
         {take, delay, free1, free2, take, delay, free1, free2},
         false},
    };
    for (const auto& c : cases) {
        auto locks = std::make_shared<RecordingLocks>();
        RunHold hold(locks, {});
        for (bool active : c.updates) hold.update(active);
        EXPECT_EQ(locks->calls, c.calls) << c.name;
        EXPECT_EQ(hold.holding(), c.holding) << c.name;
    }
}

TEST(RunHold, AShutdownWhileCopiesRunCancelsThemBeforeTheDelayLockGoes) {
    auto locks = std::make_shared<RecordingLocks>();
    RunHold hold(locks, [&] { locks->calls.push_back("quit path"); });
    hold.update(true);
    locks->onShutdown();
    EXPECT_EQ(locks->calls, (std::vector<std::string>{take, delay, "quit path", free2}));
}

TEST(RunHold, AShutdownWhileIdleTouchesNothing) {
    auto locks = std::make_shared<RecordingLocks>();
    int quits = 0;
    RunHold hold(locks, [&] { ++quits; });
    locks->onShutdown();
    hold.update(true);
    hold.update(false);
    locks->onShutdown();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(locks->calls, (std::vector<std::string>{take, delay, free1, free2}));
}

TEST(RunHold, WithoutLocksTheHoldStillCountsAsTaken) {
    RunHold hold(nullptr, {});
    hold.update(true);
    EXPECT_TRUE(hold.holding());
    hold.update(false);
    EXPECT_FALSE(hold.holding());
}

}  // namespace
}  // namespace marlox::zidodev
