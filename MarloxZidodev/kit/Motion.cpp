#include "kit/Motion.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace marlox::kit {

namespace {
struct MotionState {
    bool reduce = [] {
        const char* env = std::getenv("MARLOX_REDUCE_MOTION");
        return env && std::strcmp(env, "1") == 0;
    }();
    std::optional<double> pinned;
};

MotionState& state() {
    static MotionState s;
    return s;
}
}  // namespace

bool reduceMotion() { return state().reduce; }
void setReduceMotion(bool on) { state().reduce = on; }

double nowSeconds() {
    if (state().pinned) return *state().pinned;
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void pinClock(std::optional<double> seconds) { state().pinned = seconds; }

}  // namespace marlox::kit
