#pragma once
// The application's one clock: the system clock, or a pinned moment while one is set, so that
// tests and screenshot renders show the same times and dates on every run. The kit's moving
// pieces and the tools' finish times and records read it. Process-wide; main thread only.
#include <optional>

#include "text/Clock.h"

namespace marlox::zidodev::AppClock {

Moment now();
void pin(std::optional<Moment> moment);

}  // namespace marlox::zidodev::AppClock
