#pragma once
// The state of a delivered transfer's paperwork (its record and reports) shown on its row, and
// the rule that moves it on. Immutable values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace marlox {

class PostDeliveryBadge {
public:
    enum Value : std::uint8_t { none, working, complete, failed };

    constexpr PostDeliveryBadge(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(PostDeliveryBadge a, PostDeliveryBadge b) { return a.value_ == b.value_; }

    static constexpr std::array<PostDeliveryBadge, 4> allCases() { return {none, working, complete, failed}; }
    std::string_view rawValue() const;
    static std::optional<PostDeliveryBadge> fromRawValue(std::string_view stored);

    // In the interface language; none for `none`.
    std::optional<std::string> label() const;
    std::optional<std::string> explanation() const;
    constexpr bool isWorking() const { return value_ == working; }
    // `complete` and `failed` never change again.
    constexpr bool isFinal() const { return value_ == complete || value_ == failed; }

    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<PostDeliveryBadge> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

namespace PostDelivery {

// `stillHeld`: the record still waits for its clip details; `canStillLand`: that held record
// can still be completed; `recordUnwritten`: writing the record failed.
PostDeliveryBadge next(PostDeliveryBadge from, bool stillHeld, bool canStillLand, bool recordUnwritten);

}  // namespace PostDelivery

}  // namespace marlox
