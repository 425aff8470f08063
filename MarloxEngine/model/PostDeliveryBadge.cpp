#include "model/PostDeliveryBadge.h"

#include "text/EngineText.h"

namespace marlox {

std::string_view PostDeliveryBadge::rawValue() const {
    static constexpr std::array<std::string_view, 4> names{"none", "working", "complete", "failed"};
    return names[value_];
}

std::optional<PostDeliveryBadge> PostDeliveryBadge::fromRawValue(std::string_view stored) {
    for (PostDeliveryBadge b : allCases())
        if (b.rawValue() == stored) return b;
    return std::nullopt;
}

std::optional<std::string> PostDeliveryBadge::label() const {
    switch (value_) {
        case none: return std::nullopt;
        case working: return EngineText("Generating Reports", {}).app();
        case complete: return EngineText("Reports Generated", {}).app();
        case failed: return EngineText("Reports Incomplete", {}).app();
    }
    return std::nullopt;
}

std::optional<std::string> PostDeliveryBadge::explanation() const {
    switch (value_) {
        case none: return std::nullopt;
        case working:
            return EngineText("The copy is finished and verified. The clip details and this transfer's record are "
                              "still being written.",
                              {})
                .app();
        case complete:
            return EngineText("The clip details and this transfer's record are written. Nothing further is expected "
                              "for this delivery.",
                              {})
                .app();
        case failed:
            return EngineText("The copy is finished and verified, and the footage is delivered. The clip details or "
                              "the record could not be completed, so this transfer's paperwork is thinner than it "
                              "should be.",
                              {})
                .app();
    }
    return std::nullopt;
}

std::optional<PostDeliveryBadge> PostDeliveryBadge::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

namespace PostDelivery {

PostDeliveryBadge next(PostDeliveryBadge from, bool stillHeld, bool canStillLand, bool recordUnwritten) {
    if (from.isFinal()) return from;
    if (stillHeld) return canStillLand ? PostDeliveryBadge::working : PostDeliveryBadge::failed;
    if (recordUnwritten) return PostDeliveryBadge::failed;
    if (from == PostDeliveryBadge::working) return PostDeliveryBadge::complete;
    return PostDeliveryBadge::none;
}

}  // namespace PostDelivery

}  // namespace marlox
