#pragma once
// What the main window content is given besides the application model: the tool sheets this
// build can open, the screens of the work area, the updater, and the way out to the browser and
// to folder choosers (so tests record them). Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window/ToolCatalogue.h"
#include "window/UpdateInstaller.h"
#include "window/WorkAreaScreens.h"

namespace marlox::zidodev {

struct WindowServices {
    ToolSheets sheets;
    WorkAreaScreens screens = WorkAreaScreens::placeholders();
    std::shared_ptr<UpdateInstaller> installer = std::make_shared<UpdateInstaller>();
    // Opens a web address in the default browser; false when nothing could open it.
    std::function<bool(const std::string& url)> openURL;
    // Asks for folders (several at once); empty when dismissed.
    std::function<std::vector<std::filesystem::path>(const QString& prompt, const QString& message)> chooseFolders;
    // The agreement screen's opt-in default and what follows an acceptance beyond the settings
    // (telemetry consent, the acceptance record).
    std::function<bool()> optInDefault;
    std::function<void(bool sendReports)> agreementAccepted;
    // A card whose copies have all ended (the post-offload prompts).
    std::function<void(const std::string& cardPath)> cardSettled;

    // The live defaults: xdg-open through Qt and the platform's folder chooser.
    static WindowServices live();
};

}  // namespace marlox::zidodev
