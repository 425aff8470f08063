#pragma once
// Turns the repeated answer "is anything working?" into single take and release steps, so each
// busy period takes the keep-awake hold once and gives it back once. A plain value; its owner
// keeps it on the main thread.
#include <cstdint>
#include <optional>

namespace marlox {

class RunHoldEdge {
public:
    enum class Step { take, release };

    bool holding() const { return holding_; }
    // A step only when the answer changes.
    std::optional<Step> update(bool busy) {
        if (busy == holding_) return std::nullopt;
        holding_ = busy;
        return busy ? Step::take : Step::release;
    }
    // Counts of zero or below are idle.
    static bool busy(std::int64_t movingTransfers, std::int64_t toolsRunning, bool sendingProxies) {
        return movingTransfers > 0 || toolsRunning > 0 || sendingProxies;
    }

    friend bool operator==(const RunHoldEdge&, const RunHoldEdge&) = default;

private:
    bool holding_ = false;
};

}  // namespace marlox
