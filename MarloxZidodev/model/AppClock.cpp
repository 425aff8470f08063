#include "model/AppClock.h"

namespace marlox::zidodev::AppClock {

namespace {
std::optional<Moment>& pinned() {
    static std::optional<Moment> moment;
    return moment;
}
}  // namespace

Moment now() { return pinned() ? *pinned() : Moment(std::chrono::system_clock::now()); }

void pin(std::optional<Moment> moment) { pinned() = moment; }

}  // namespace marlox::zidodev::AppClock
