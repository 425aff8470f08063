#include "sources/Cascade.h"

#include <algorithm>
#include <unordered_set>

#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox::Cascade {
namespace {

// Steps followed upward before a walk gives up; loops and runaway maps end here.
constexpr int kMaxSteps = 12;

// A screen-only sentence in the interface language, keyed by its English wording.
std::string localized(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

const std::string* primaryOf(const std::string& root, const ParentMap& parent) {
    const auto at = parent.find(root);
    return at == parent.end() ? nullptr : &at->second;
}

int subtreeDepth(const std::string& root, const ParentMap& parent, std::unordered_set<std::string>& onPath) {
    // A loop below the root breaks the callers' invariant; stop where the path comes back.
    if (!onPath.insert(root).second) return 0;
    int deepest = 0;
    for (const auto& [secondary, primary] : parent)
        if (primary == root) deepest = std::max(deepest, subtreeDepth(secondary, parent, onPath));
    onPath.erase(root);
    return 1 + deepest;
}

}  // namespace

std::optional<int> Error::depth() const {
    if (const auto* value = std::get_if<int>(&payload_)) return *value;
    return std::nullopt;
}

std::optional<std::string> Error::path() const {
    if (const auto* value = std::get_if<std::string>(&payload_)) return *value;
    return std::nullopt;
}

std::string Error::description() const {
    switch (kind_) {
        case Kind::tooDeep:
            return localized("Cascade too deep (%lld levels; max %lld).",
                             {static_cast<std::int64_t>(depth().value_or(0)), static_cast<std::int64_t>(maxDepth)});
        case Kind::ineligible: return localized("%@ can't join a cascade.", {Bidi::isolated(path().value_or(""))});
        case Kind::cycle: return localized("That would create a cascade loop.");
        case Kind::selfReference: return localized("A destination can't cascade from itself.");
    }
    return {};
}

int depth(const std::string& root, const ParentMap& parent) {
    int count = 1;
    std::unordered_set<std::string> seen{root};
    const std::string* current = &root;
    for (int followed = 0;;) {
        const std::string* primary = primaryOf(*current, parent);
        if (!primary) return count;
        ++count;
        if (seen.contains(*primary)) return count;
        if (++followed == kMaxSteps) return kMaxSteps + 1;
        seen.insert(*primary);
        current = primary;
    }
}

int subtreeDepth(const std::string& root, const ParentMap& parent) {
    std::unordered_set<std::string> onPath;
    return subtreeDepth(root, parent, onPath);
}

std::optional<Error> validateEdge(const std::string& secondary, const std::string& primary, const ParentMap& parent,
                                  const std::function<bool(const std::string&)>& eligible) {
    if (secondary == primary) return Error::selfReference();
    if (!eligible(secondary)) return Error::ineligible(secondary);
    if (!eligible(primary)) return Error::ineligible(primary);
    // Would the primary, or anything it copies from, then copy from the secondary?
    const std::string* up = &primary;
    for (int step = 0; up && step <= kMaxSteps; ++step) {
        if (*up == secondary) return Error::cycle();
        up = primaryOf(*up, parent);
    }
    const int levels = depth(primary, parent) + subtreeDepth(secondary, parent);
    if (levels > maxDepth) return Error::tooDeep(levels);
    return std::nullopt;
}

std::vector<std::string> topoOrder(const std::vector<std::string>& roots, const ParentMap& parent) {
    const std::unordered_set<std::string> inInput(roots.begin(), roots.end());
    std::vector<std::string> order;
    std::unordered_set<std::string> emitted;
    // Iterative visit: the chain is the set of roots whose primaries are being placed first.
    for (const auto& start : roots) {
        std::vector<std::string> chain{start};
        std::unordered_set<std::string> onChain{start};
        while (!chain.empty()) {
            const std::string& root = chain.back();
            if (emitted.contains(root)) {
                chain.pop_back();
                continue;
            }
            const std::string* primary = primaryOf(root, parent);
            if (primary && inInput.contains(*primary) && !onChain.contains(*primary) && !emitted.contains(*primary)) {
                onChain.insert(*primary);
                chain.push_back(*primary);
                continue;
            }
            emitted.insert(root);
            order.push_back(root);
            chain.pop_back();
        }
    }
    return order;
}

}  // namespace marlox::Cascade
