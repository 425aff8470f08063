#pragma once
// What the kit's moving pieces (switch, spinner, progress bar, breathing mark) read: whether the
// person asked for reduced motion, and the clock their phase comes from. One process-wide
// setting, main thread only; tests pin both.
#include <optional>

namespace marlox::kit {

// True when $MARLOX_REDUCE_MOTION is "1" at first use, or after setReduceMotion(true).
bool reduceMotion();
void setReduceMotion(bool on);

// Seconds since 1970-01-01 UTC on the application's clock: the system clock, or the pinned moment
// while one is set (pinning here pins it for the tools' finish times and records too).
double nowSeconds();
void pinClock(std::optional<double> seconds);

}  // namespace marlox::kit
