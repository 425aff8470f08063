#include "presets/DateTokenNormalizer.h"

#include <cstddef>
#include <utility>

namespace marlox::DateTokenNormalizer {
namespace {

// Length of the day-level token ("{" name "}") starting at `at`, or 0 when none starts there.
std::size_t dateTokenAt(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != '{') return 0;
    for (const std::string_view name : dayLevelTokens) {
        const std::size_t close = at + 1 + name.size();
        if (close < text.size() && text[close] == '}' && text.substr(at + 1, name.size()) == name)
            return name.size() + 2;
    }
    return 0;
}

}  // namespace

std::string dashAdjacentDates(std::string_view format) {
    std::string out;
    out.reserve(format.size() + 4);
    std::size_t at = 0;
    while (at < format.size()) {
        if (const std::size_t length = dateTokenAt(format, at)) {
            out.append(format.substr(at, length));
            at += length;
            if (dateTokenAt(format, at) != 0) out.push_back('-');
            continue;
        }
        out.push_back(format[at++]);
    }
    return out;
}

Preset normalized(Preset preset) {
    preset.folderFormat = dashAdjacentDates(preset.folderFormat);
    preset.renameFormat = dashAdjacentDates(preset.renameFormat);
    return preset;
}

}  // namespace marlox::DateTokenNormalizer
