#pragma once
// Destination cascades: a secondary destination copies from its primary's finished delivery
// instead of from the card. Whether one more edge may join the map, how deep chains run, and
// the order in which destination roots are queued so that each primary comes first. Roots are
// path texts, equal only when the texts are equal. Pure functions over the caller's map; any
// thread.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace marlox::Cascade {

// Secondary root → the primary root it copies from.
using ParentMap = std::unordered_map<std::string, std::string>;

// Destinations on one chain, the top primary included.
inline constexpr int maxDepth = 4;

class Error {
public:
    enum class Kind { tooDeep, ineligible, cycle, selfReference };

    static Error tooDeep(int depth) { return Error(Kind::tooDeep, depth); }
    static Error ineligible(std::string path) { return Error(Kind::ineligible, std::move(path)); }
    static Error cycle() { return Error(Kind::cycle, std::monostate{}); }
    static Error selfReference() { return Error(Kind::selfReference, std::monostate{}); }

    Kind kind() const { return kind_; }
    // Levels the chain would have; only for tooDeep.
    std::optional<int> depth() const;
    // The root that may not take part; only for ineligible.
    std::optional<std::string> path() const;

    // The refusal in the interface language, English when the string table has no entry.
    std::string description() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(Kind kind, std::variant<std::monostate, int, std::string> payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::variant<std::monostate, int, std::string> payload_;
};

// Levels from the root up to the top of its chain, the root counted; at most 13, and ends on a
// map that holds a loop.
int depth(const std::string& root, const ParentMap& parent);
// Levels from the root down to the deepest destination copying from it, the root counted.
int subtreeDepth(const std::string& root, const ParentMap& parent);

// Nothing when `secondary` may copy from `primary`, else the first refusal.
std::optional<Error> validateEdge(const std::string& secondary, const std::string& primary, const ParentMap& parent,
                                  const std::function<bool(const std::string&)>& eligible);

// Each root once, after its primary when that primary is among the roots; roots the map does
// not link keep their order.
std::vector<std::string> topoOrder(const std::vector<std::string>& roots, const ParentMap& parent);

}  // namespace marlox::Cascade
