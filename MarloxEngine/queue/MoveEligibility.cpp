#include "queue/MoveEligibility.h"

#include "base/PathText.h"
#include "text/Bidi.h"


namespace marlox::MoveEligibility {

std::optional<EngineText> Verdict::noteText() const {
    if (std::holds_alternative<RefusedSharedSource>(value))
        return EngineText(
            "Copied instead of moved: another transfer in this session still has to read this source, so its files "
            "were left in place. Footage is removed from a source only when nothing else still has to read it.",
            {});
    if (auto* overlap = std::get_if<RefusedOverlappingSource>(&value))
        return EngineText(
            "Copied instead of moved: another transfer in this session reads “%@”, which is the SAME TREE as this "
            "source (one folder is inside the other), so removing these originals could delete footage that "
            "transfer still has to read. Footage is removed from a source only when nothing else still has to read "
            "it. If this was not intended, deselect one of the two: a card and a folder on that card should not "
            "both be offloaded in one session.",
            {Bidi::isolated(overlap->otherPath)});
    return std::nullopt;
}

std::optional<std::string> Verdict::note() const {
    if (auto text = noteText()) return text->english();
    return std::nullopt;
}

std::string normalizedPath(std::string_view path) { return PathText::standardized(path); }

bool contains(std::string_view a, std::string_view b) {
    const std::string na = normalizedPath(a), nb = normalizedPath(b);
    if (na == nb) return true;
    const std::string prefix = na == "/" ? na : na + "/";
    return nb.size() > prefix.size() && nb.compare(0, prefix.size(), prefix) == 0;
}

bool overlaps(std::string_view a, std::string_view b) { return contains(a, b) || contains(b, a); }

std::optional<std::string> pendingRead(const Transfer& transfer) {
    if (transfer.state == TransferState::done) return std::nullopt;
    if (transfer.dependsOn && !transfer.handoff) return std::nullopt;
    return transfer.source.path;
}

Verdict verdict(std::string_view id, const std::vector<Transfer>& transfers) {
    const Transfer* own = nullptr;
    for (const auto& t : transfers)
        if (t.id == id) {
            own = &t;
            break;
        }
    // A transfer the queue does not hold never moves.
    if (!own) return {RefusedSharedSource{std::string(id)}};
    if (own->dependsOn) return {RefusedCascadeSecondary{}};
    const std::string ownPath = normalizedPath(own->source.path);
    for (const auto& other : transfers) {
        if (other.id == id || !pendingRead(other)) continue;
        const std::string otherPath = normalizedPath(other.source.path);
        if (otherPath == ownPath) return {RefusedSharedSource{other.id}};
        if (overlaps(ownPath, otherPath)) return {RefusedOverlappingSource{other.id, otherPath}};
    }
    return {Allowed{}};
}

bool mayMove(std::string_view id, const std::vector<Transfer>& transfers) { return verdict(id, transfers).isAllowed(); }

}  // namespace marlox::MoveEligibility
