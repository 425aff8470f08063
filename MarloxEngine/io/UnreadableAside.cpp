#include "io/UnreadableAside.h"

#include <cmath>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

namespace marlox {

std::string unreadableAsideStamp(Moment date) {
    // Whole seconds, rounded down, so a moment just before a second never shows the next one.
    const auto seconds = static_cast<std::time_t>(std::floor(epochSeconds(date)));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    return fmt::format("{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::filesystem::path unreadableAsideURL(const std::filesystem::path& url, Moment date) {
    const std::filesystem::path folder = url.parent_path();
    const std::string base = url.filename().string() + ".unreadable-" + unreadableAsideStamp(date);
    // A dangling link counts as taken: renaming over it would lose the link.
    const auto taken = [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    };
    std::filesystem::path candidate = folder / base;
    for (long counter = 2; taken(candidate); ++counter) candidate = folder / (base + "-" + std::to_string(counter));
    return candidate;
}

}  // namespace marlox
