#include "base/PathText.h"

#include <filesystem>

namespace marlox::PathText {
namespace {

std::string_view trailingSlashesDropped(std::string_view path) {
    const std::size_t end = path.find_last_not_of('/');
    return end == std::string_view::npos ? path.substr(0, 1) : path.substr(0, end + 1);
}

}  // namespace

std::string withoutTrailingSlashes(std::string_view path) { return std::string(trailingSlashesDropped(path)); }

std::string lastComponent(std::string_view path) {
    const std::string_view trimmed = trailingSlashesDropped(path);
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos || trimmed == "/") return std::string(trimmed);
    return std::string(trimmed.substr(slash + 1));
}

std::string entryName(std::string_view path) {
    std::string name = lastComponent(path);
    if (name == "/") name.clear();
    return name;
}

std::string folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

bool isComponentTail(std::string_view path, std::string_view tail) {
    if (tail.empty() || tail.front() == '/' || !path.ends_with(tail)) return false;
    return tail.size() == path.size() || path[path.size() - tail.size() - 1] == '/';
}

std::string standardized(std::string_view path) {
    if (path.empty()) return {};
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        if (auto cwd = std::filesystem::current_path(ec); !ec) p = cwd / p;
    }
    return withoutTrailingSlashes(p.lexically_normal().native());
}

}  // namespace marlox::PathText
