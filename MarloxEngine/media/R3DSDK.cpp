#include "media/R3DSDK.h"

#include <cstdlib>
#include <filesystem>

#include "media/BRAWSDK.h"
#include "platform/ResourceFolder.h"
#include "platform/EngineInfo.h"
#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox::R3DSDK {

namespace fs = std::filesystem;
using EngineInfo::environmentValue;

std::vector<std::string> redistSearchPaths() {
    if (environmentValue("MARLOX_R3D_DISABLE")) return {};
    if (const auto folder = environmentValue("MARLOX_R3D_SDK_DIR"))
        return {*folder, (fs::path(*folder) / "Redistributable" / "linux").string()};
    std::vector<std::string> paths;
    if (const auto resources = applicationResourceFolder()) paths.push_back((*resources / "r3d").string());
    if (auto own = BRAWSDK::appBundledFrameworkPath()) paths.push_back(std::move(*own));
    return paths;
}

Status detect(const std::optional<std::vector<std::string>>& paths) {
    for (const std::string& folder : paths ? *paths : redistSearchPaths()) {
        std::error_code ec;
        if (!folder.empty() && fs::exists(fs::path(folder) / sentinelLibrary, ec)) return {true, folder};
    }
    return {};
}

std::string statusLine(const Status& status) {
    return status.installed ? appText("Included with Marlox Vudoduz ✓, thumbnails enabled")
                            : appText("Unavailable: metadata + placeholder");
}

std::string detailLine(const Status& status) {
    if (status.redistDir) return appText("Using %@", {Bidi::isolated(*status.redistDir)});
    return appText("This build did not ship the RED R3D runtime.");
}

}  // namespace marlox::R3DSDK
