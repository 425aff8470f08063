#include "media/BRAWSDK.h"

#include <cstdlib>
#include <filesystem>

#include "platform/EngineInfo.h"
#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox::BRAWSDK {

namespace {

namespace fs = std::filesystem;
using EngineInfo::environmentValue;

std::string appText(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

// The home folder written as "~".
std::string abbreviatingHome(const std::string& path) {
    const auto home = environmentValue("HOME");
    if (!home) return path;
    std::string prefix = *home;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (path == prefix) return "~";
    if (prefix != "/" && path.starts_with(prefix + "/")) return "~" + path.substr(prefix.size());
    return path;
}

std::optional<std::string> firstHolding(const std::vector<std::string>& folders) {
    for (const auto& folder : folders)
        if (holdsLibrary(folder)) return folder;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> appBundledFrameworkPath() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec || executable.empty()) return std::nullopt;
    return (executable.parent_path().parent_path() / "lib").lexically_normal().string();
}

std::vector<std::string> linkableSearchPaths() {
    if (environmentValue("MARLOX_BRAW_DISABLE")) return {};
    if (const auto folder = environmentValue("MARLOX_BRAW_SDK_DIR")) return {*folder};
    std::vector<std::string> paths;
    if (auto own = appBundledFrameworkPath()) paths.push_back(std::move(*own));
    paths.emplace_back(sdkInstallFrameworkPath);
    paths.emplace_back(localLibraryPath);
    return paths;
}

const std::vector<std::string>& bundledCopyPaths() {
    static const std::vector<std::string> paths{"/opt/resolve/libs"};
    return paths;
}

bool holdsLibrary(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    return fs::is_regular_file(fs::path(folder) / libraryName, ec);
}

Status detect(const std::optional<std::vector<std::string>>& linkablePaths,
              const std::optional<std::vector<std::string>>& bundledPaths) {
    Status status;
    status.frameworkPath = firstHolding(linkablePaths ? *linkablePaths : linkableSearchPaths());
    status.bundledCopyPath = firstHolding(bundledPaths ? *bundledPaths : bundledCopyPaths());
    status.installed = status.frameworkPath.has_value();
    const auto own = appBundledFrameworkPath();
    status.isAppBundled = status.frameworkPath && own && *status.frameworkPath == *own;
    return status;
}

std::string statusLine(const Status& status) {
    if (status.isAppBundled) return appText("Included with Marlox Vudoduz ✓, thumbnails enabled");
    if (status.installed) return appText("Found on this Mac ✓, thumbnails enabled");
    return appText("Unavailable: metadata + placeholder");
}

std::string detailLine(const Status& status) {
    if (status.isAppBundled) return appText("Using the copy bundled inside Marlox Vudoduz: nothing to install.");
    if (status.frameworkPath) return appText("Using %@", {Bidi::isolated(*status.frameworkPath)});
    if (status.bundledCopyPath) {
        const std::string sentence =
            appText("A copy exists inside another app (%@) but Marlox can't link it. This build did not ship the "
                    "framework. Reinstall Marlox Vudoduz, or install the standalone SDK to /Library/Frameworks.",
                    {Bidi::isolated(abbreviatingHome(*status.bundledCopyPath))});
        return Bidi::isolating(sentence, {std::string(localLibraryPath), "/Library/Frameworks"});
    }
    return appText("This build did not ship the Blackmagic RAW framework.");
}

}  // namespace marlox::BRAWSDK
