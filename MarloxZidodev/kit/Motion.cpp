#include "kit/Motion.h"

#include <cstdlib>
#include <cstring>

#include "model/AppClock.h"

namespace marlox::kit {

namespace {
struct MotionState {
    bool reduce = [] {
        const char* env = std::getenv("MARLOX_REDUCE_MOTION");
        return env && std::strcmp(env, "1") == 0;
    }();
};

MotionState& state() {
    static MotionState s;
    return s;
}
}  // namespace

bool reduceMotion() { return state().reduce; }
void setReduceMotion(bool on) { state().reduce = on; }

double nowSeconds() { return epochSeconds(zidodev::AppClock::now()); }

void pinClock(std::optional<double> seconds) {
    zidodev::AppClock::pin(seconds ? std::optional(momentFromEpoch(*seconds)) : std::nullopt);
}

}  // namespace marlox::kit
