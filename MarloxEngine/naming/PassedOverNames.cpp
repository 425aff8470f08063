#include "naming/PassedOverNames.h"

#include <algorithm>

#include "naming/CopyEngine.h"
#include "naming/ForeignZidodevMarkers.h"

namespace marlox::PassedOverNames {

bool isPassedOver(std::string_view name) {
    if (CopyEngine::skipNames().contains(name) || ForeignZidodevMarkers::isMarker(name)) return true;
    return std::any_of(scratchPrefixes.begin(), scratchPrefixes.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

}  // namespace marlox::PassedOverNames
