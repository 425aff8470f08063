#include "model/QueueTypes.h"

namespace marlox {

std::string_view TransferState::rawValue() const {
    static constexpr std::array<std::string_view, 6> names{"queued", "running", "verifying",
                                                           "done",   "failed",  "canceled"};
    return names[value_];
}

std::optional<TransferState> TransferState::fromRawValue(std::string_view stored) {
    for (TransferState s : allCases())
        if (s.rawValue() == stored) return s;
    return std::nullopt;
}

std::optional<TransferState> TransferState::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

std::string_view QueueStrategy::rawValue() const {
    static constexpr std::array<std::string_view, 4> names{"off", "singleSource", "singleDestination",
                                                           "singleTransfer"};
    return names[value_];
}

std::optional<QueueStrategy> QueueStrategy::fromRawValue(std::string_view stored) {
    for (QueueStrategy s : allCases())
        if (s.rawValue() == stored) return s;
    return std::nullopt;
}

std::string QueueStrategy::label() const {
    switch (value_) {
        case off: return EngineText("Off (all parallel)", {}).app();
        case singleSource: return EngineText("Single Source", {}).app();
        case singleDestination: return EngineText("Single Destination", {}).app();
        case singleTransfer: return EngineText("Single Transfer", {}).app();
    }
    return {};
}

std::optional<QueueStrategy> QueueStrategy::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

}  // namespace marlox
