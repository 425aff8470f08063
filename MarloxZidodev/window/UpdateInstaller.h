#pragma once
// What the window and its menus need of the updater and the update installer (built later),
// behind an interface whose inert default installs nothing: every release counts as offered
// without a package that could be installed in place (so the banner offers "Download"), and the
// installer is always idle. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "model/ModelServices.h"
#include "platform/EngineInfo.h"

namespace marlox::zidodev {

class UpdateInstaller {
public:
    // Reasons against an in-place install.
    enum class Block {
        transfersBusy, toolOpen, toolRunning, appRenamed, readOnlyVolume, parentNotWritable, noDMGURL, noChecksum,
        insecureDMGURL, safeEraseOpen, appPathUnknown
    };
    enum class Phase { idle, downloading, verifying, mounting, copying, checkingWithSystem, readyToRelaunch, failed };

    struct Environment {
        int busyTransfers = 0;
        bool safeEraseOpen = false;
        std::vector<std::string> toolsOpen, toolsRunning;
    };

    virtual ~UpdateInstaller() = default;
    virtual std::vector<Block> canOneClick(const UpdateService::Availability& release, const Environment& environment) {
        (void)release;
        (void)environment;
        return {Block::noDMGURL};
    }
    virtual Phase phase() const { return Phase::idle; }

    // Whether the phase is one of the install's working steps.
    static bool isWorking(Phase phase) {
        return phase == Phase::downloading || phase == Phase::verifying || phase == Phase::mounting ||
               phase == Phase::copying || phase == Phase::checkingWithSystem;
    }
    // The release is offered for download only: the feed names no safe file to install from.
    static bool downloadOnly(const std::vector<Block>& blocks);
    // The address an https page address gives, else none.
    static std::optional<std::string> safeHTTPSURL(const std::string& address);
};

// The product's web site, without a trailing slash.
inline constexpr const char* productSite = EngineInfo::webSite.data();

}  // namespace marlox::zidodev
