#include "app/DiskSheetPresenter.h"

#include "disks/HealthViews.h"
#include "model/AppModel.h"
#include "model/DiskSheets.h"

namespace marlox::zidodev {

DiskSheetPresenter::DiskSheetPresenter(AppModel& model, DiskSheets& sheets, PresentPanel present, QObject* parent)
    : QObject(parent), model_(model), sheets_(sheets), present_(std::move(present)) {
    connect(&sheets_, &DiskSheets::changed, this, &DiskSheetPresenter::sync);
    sync();
}

void DiskSheetPresenter::sync() {
    const auto& browsing = sheets_.browsing();
    const std::optional<std::string> browsed = browsing ? std::optional(browsing->path) : std::nullopt;
    if (browsed != browsing_) {
        browsing_ = browsed;
        present_(FloatingPanel::ingestBrowser, browsing ? new IngestBrowserView(*browsing, model_.prefs(), *this) : nullptr);
    }
    const auto& health = sheets_.health();
    const std::optional<std::uint64_t> healthId = health ? std::optional(health->id) : std::nullopt;
    if (healthId != health_) {
        health_ = healthId;
        present_(FloatingPanel::health, health ? new disksui::HealthSheetView(*health, sheets_) : nullptr);
    }
    const auto& renaming = sheets_.renaming();
    const std::optional<std::string> renamed = renaming ? std::optional(renaming->path) : std::nullopt;
    if (renamed != renaming_) {
        renaming_ = renamed;
        present_(FloatingPanel::rename, renaming ? new disksui::RenameDialogView(*renaming, sheets_) : nullptr);
    }
}

void DiskSheetPresenter::listFolders(const std::string& path, std::function<void(Browse::Listing)> done) {
    listFoldersOnWorker(this, path, std::move(done));
}

void DiskSheetPresenter::addFolderSources(const std::vector<FolderSourcePick>& picks) {
    std::vector<AppModel::FolderSource> folders;
    for (const auto& pick : picks) folders.push_back({pick.path, pick.name, pick.parentVolumeName, pick.presetId, {}, {}});
    model_.addFolderSources(folders);
}

void DiskSheetPresenter::closeBrowser() { sheets_.setBrowsing(std::nullopt); }

}  // namespace marlox::zidodev
