#include "naming/CopyEngine.h"

#include <fmt/format.h>

namespace marlox::CopyEngine {

const std::set<std::string, std::less<>>& skipNames() {
    static const std::set<std::string, std::less<>> kNames{
        ".DS_Store", ".Spotlight-V100", ".Trashes", ".fseventsd", ".TemporaryItems",
        ".marlox-zidodev.json", ".marlox-card.json",
    };
    return kNames;
}

std::string numberedName(std::string_view rel, std::int64_t n) {
    const std::size_t slash = rel.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view folder = rel.substr(0, nameStart);
    const std::string_view name = rel.substr(nameStart);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return fmt::format("{}{} {}", folder, name, n);
    return fmt::format("{}{} {}{}", folder, name.substr(0, dot), n, name.substr(dot));
}

}  // namespace marlox::CopyEngine
