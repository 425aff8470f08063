#include "naming/ForeignZidodevMarkers.h"

namespace marlox::ForeignZidodevMarkers {

const std::set<std::string, std::less<>>& names() {
    static const std::set<std::string, std::less<>> kNames{".hedge-enabled"};
    return kNames;
}

const std::vector<std::string>& prefixes() {
    static const std::vector<std::string> kPrefixes{".hedge-"};
    return kPrefixes;
}

bool isMarker(std::string_view name) {
    if (names().contains(name)) return true;
    for (const std::string& prefix : prefixes())
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace marlox::ForeignZidodevMarkers
