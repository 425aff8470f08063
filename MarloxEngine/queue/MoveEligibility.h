#pragma once
// Whether a transfer may consume (move) its source: only when no other transfer of the queue
// still has to read the same tree. Pure; any thread.
#include "model/Transfer.h"
#include "text/EngineText.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlox::MoveEligibility {

struct RefusedSharedSource {
    std::string otherId;
    bool operator==(const RefusedSharedSource&) const = default;
};
struct RefusedOverlappingSource {
    std::string otherId;
    std::string otherPath;  // normalised
    bool operator==(const RefusedOverlappingSource&) const = default;
};
struct Allowed {
    bool operator==(const Allowed&) const = default;
};
struct RefusedCascadeSecondary {
    bool operator==(const RefusedCascadeSecondary&) const = default;
};

struct Verdict {
    std::variant<RefusedSharedSource, RefusedOverlappingSource, Allowed, RefusedCascadeSecondary> value;
    bool operator==(const Verdict&) const = default;

    bool isAllowed() const { return std::holds_alternative<Allowed>(value); }
    // Why the files were copied instead of moved; none when allowed or for a cascade secondary.
    std::optional<EngineText> noteText() const;
    std::optional<std::string> note() const;
};

// Trailing "/" removed (the root stays "/"), made absolute against the working folder, and
// "." / ".." resolved by name (links are not followed). Empty stays empty.
std::string normalizedPath(std::string_view path);
// True when `b` is `a` or lies inside it; "A" does not contain the sibling "AB".
bool contains(std::string_view a, std::string_view b);
bool overlaps(std::string_view a, std::string_view b);
// The source path a transfer will still read; none when it is done or a cascade secondary still
// waiting for its handoff.
std::optional<std::string> pendingRead(const Transfer& transfer);

Verdict verdict(std::string_view id, const std::vector<Transfer>& transfers);
bool mayMove(std::string_view id, const std::vector<Transfer>& transfers);

}  // namespace marlox::MoveEligibility
