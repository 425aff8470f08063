#include "queue/SourcePick.h"

#include "queue/MoveEligibility.h"

namespace marlox {

SourcePick SourcePick::verdict(std::string_view pick, const std::vector<std::string>& volumeSources,
                               const std::vector<std::string>& folderSources) {
    using MoveEligibility::contains;
    using MoveEligibility::normalizedPath;
    std::vector<std::string> existing = volumeSources;
    existing.insert(existing.end(), folderSources.begin(), folderSources.end());

    const std::string normalizedPick = normalizedPath(pick);
    for (const auto& source : existing)
        if (normalizedPath(source) == normalizedPick) return {Duplicate{source}};
    for (const auto& source : existing)
        if (contains(source, pick)) return {CoveredBy{source}};
    for (const auto& volume : volumeSources)
        if (contains(pick, volume)) return {ContainsVolume{volume}};
    std::vector<std::string> covered;
    for (const auto& folder : folderSources)
        if (contains(pick, folder)) covered.push_back(folder);
    if (!covered.empty()) return {Supersedes{std::move(covered)}};
    return {Independent{}};
}

}  // namespace marlox
