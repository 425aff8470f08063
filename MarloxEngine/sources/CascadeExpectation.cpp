#include "sources/CascadeExpectation.h"

#include "text/Bidi.h"

namespace marlox::CascadeExpectation {

std::optional<EngineText> shortfallText(std::optional<std::int64_t> expected, std::int64_t found,
                                        std::string_view readPath) {
    if (!expected || *expected < 1 || found >= *expected) return std::nullopt;
    return EngineText(
        "Cascade source is missing footage: its primary delivered %lld file(s) but only %lld were found to copy at "
        "%@. This is NOT a second copy. Check the primary destination before erasing anything.",
        {*expected, found, Bidi::isolated(readPath)});
}

std::optional<std::string> shortfall(std::optional<std::int64_t> expected, std::int64_t found,
                                     std::string_view readPath) {
    if (auto text = shortfallText(expected, found, readPath)) return text->english();
    return std::nullopt;
}

std::optional<EngineText> missingText(const std::vector<std::string>& missing, std::string_view readPath) {
    if (missing.empty()) return std::nullopt;
    return EngineText(
        "Cascade source is missing footage: %lld file(s) its primary delivered were not found to copy at %@, "
        "starting with “%@”. This is NOT a second copy. Check the primary destination before erasing anything.",
        {static_cast<std::int64_t>(missing.size()), Bidi::isolated(readPath), Bidi::isolated(missing.front())});
}

}  // namespace marlox::CascadeExpectation
