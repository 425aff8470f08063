#include "platform/AppPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace marlox::AppPaths {
namespace {

// The XDG rules ignore a base directory given as a relative path.
std::filesystem::path baseFolder(const char* variable, std::string_view fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return homeFolder() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::filesystem::path settingsFolder() { return baseFolder("XDG_CONFIG_HOME", ".config") / folderName; }
std::filesystem::path dataHome() { return baseFolder("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path dataFolder() { return dataHome() / folderName; }
std::filesystem::path cacheFolder() { return baseFolder("XDG_CACHE_HOME", ".cache") / folderName; }
std::filesystem::path stateFolder() { return baseFolder("XDG_STATE_HOME", ".local/state") / folderName; }

}  // namespace marlox::AppPaths
