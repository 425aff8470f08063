#include "platform/ResourceFolder.h"

#include <cstdlib>
#include <system_error>

namespace marlox {

std::optional<std::filesystem::path> applicationResourceFolder() {
    std::error_code ec;
    if (const char* env = std::getenv("MARLOX_RESOURCES"); env && *env) {
        std::filesystem::path p(env);
        if (std::filesystem::is_directory(p, ec)) return p;
        return std::nullopt;
    }
#ifdef MARLOX_RESOURCE_DIR
    std::filesystem::path built(MARLOX_RESOURCE_DIR);
    if (std::filesystem::is_directory(built, ec)) return built;
#endif
    return std::nullopt;
}

}  // namespace marlox
