#include "volumes/VisibleDisks.h"

#include "text/UnicodeText.h"

namespace marlox::DiskFilter {
namespace {

std::set<std::string> normalized(const std::set<std::string>& texts) {
    std::set<std::string> out;
    for (const auto& t : texts) out.insert(UnicodeText::nfc(t));
    return out;
}

}  // namespace

std::vector<Volume> visible(const std::vector<Volume>& volumes, const std::set<std::string>& hidden,
                            const std::set<std::string>& assignedPaths) {
    if (hidden.empty() || volumes.empty()) return volumes;
    const auto hiddenNames = normalized(hidden);
    const auto assigned = normalized(assignedPaths);
    std::vector<Volume> kept;
    for (const auto& volume : volumes) {
        if (!hiddenNames.contains(UnicodeText::nfc(volume.name)) || assigned.contains(UnicodeText::nfc(volume.path)))
            kept.push_back(volume);
    }
    return kept;
}

}  // namespace marlox::DiskFilter
