#include "app/URLRouter.h"

namespace marlox::zidodev {

void URLRouter::open(const std::string& link) {
    if (open_ && handler_) return handler_(link);
    pending_.push_back(link);
}

void URLRouter::flush() {
    if (!open_ || !handler_ || pending_.empty()) return;
    const auto taken = std::move(pending_);
    pending_.clear();
    for (const auto& link : taken) handler_(link);
}

}  // namespace marlox::zidodev
