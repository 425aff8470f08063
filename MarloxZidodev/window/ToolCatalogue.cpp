#include "window/ToolCatalogue.h"

#include "window/WindowText.h"

namespace marlox::zidodev {

using enum AppModel::ActiveSheet;
using kit::Glyph;

const std::array<ToolEntry, 11>& toolbarTools() {
    static const std::array<ToolEntry, 11> tools{{
        {cameraReports, Glyph::media, "Camera", "Camera Reports", "Camera reports", "Camera Reports…", QKeySequence("Ctrl+1")},
        {verifyFolder, Glyph::verify, "Verify", "Verify a delivered folder against its manifest", "Verify a delivered folder",
         "Verify · Seal · Compare…", QKeySequence("Ctrl+2")},
        {speedTest, Glyph::speed, "Speed", "Speed test a card or drive", "Speed test", "Speed Test…", QKeySequence("Ctrl+3")},
        {cardCheck, Glyph::alerts, "Card Check", "Card Check: is this card really the size it claims?", "Card Check",
         "Card Check…", QKeySequence("Ctrl+4")},
        {safeErase, Glyph::drives, "Erase", "Safe Erase", "Safe Erase", "Safe Erase…", QKeySequence("Ctrl+5")},
        {report, Glyph::reports, "Report", "Day report", "Day report", "Day Report", QKeySequence("Ctrl+R")},
        {catalog, Glyph::search, "Catalog", "Catalog: which drive is a clip on?", "Catalog", "Catalog…", QKeySequence("Ctrl+F")},
        {restore, Glyph::restore, "Restore", "Restore from Timeline: fetch only the originals a cut uses",
         "Restore from Timeline", "Restore from Timeline…", QKeySequence("Ctrl+6")},
        {proxies, Glyph::proxies, "Proxies", "Proxies: editorial copies of delivered footage", "Proxies", "Proxies…",
         QKeySequence("Ctrl+7")},
        {recovery, Glyph::recovery, "Recover", "Recovery: find footage after a delete or a format", "Recovery", "Recovery…",
         QKeySequence("Ctrl+8")},
        {settings, Glyph::gear, "Settings", "Settings", "Settings", "Settings…", QKeySequence("Ctrl+,")},
    }};
    return tools;
}

const std::array<AppModel::ActiveSheet, 10>& menuTools() {
    static const std::array<AppModel::ActiveSheet, 10> tools{cameraReports, verifyFolder, speedTest, cardCheck, safeErase,
                                                             report,        catalog,      restore,   proxies,   recovery};
    return tools;
}

const ToolEntry& toolEntry(AppModel::ActiveSheet sheet) {
    for (const auto& entry : toolbarTools())
        if (entry.sheet == sheet) return entry;
    return toolbarTools().back();
}

std::optional<QString> notBuiltReason(const ToolSheets& sheets, AppModel::ActiveSheet sheet) {
    if (sheets.count(sheet)) return std::nullopt;
    return tx("%@ is not built yet.", {AppModel::toolTitle(sheet)});
}

}  // namespace marlox::zidodev
