#include "app/DiskSheetPresenter.h"

#include <algorithm>

#include "disks/HealthViews.h"
#include "model/AppModel.h"
#include "model/DiskSheets.h"
#include "model/Keychain.h"
#include "model/LibsecretStore.h"

namespace marlox::zidodev {

DiskSheetPresenter::DiskSheetPresenter(AppModel& model, DiskSheets& sheets, PresentPanel present,
                                       std::shared_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent), model_(model), sheets_(sheets), present_(std::move(present)), secrets_(std::move(secrets)) {
    if (!secrets_) secrets_ = std::make_shared<LibsecretStore>();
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
    if (sheets_.s3Dialog() != s3Dialog_) {
        s3Dialog_ = sheets_.s3Dialog();
        present_(FloatingPanel::s3Dialog, s3Dialog_ ? new S3DialogView(model_.prefs(), *this) : nullptr);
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

bool DiskSheetPresenter::isDemo() const { return model_.isDemo(); }

bool DiskSheetPresenter::storeSecret(const std::string& account, const std::string& secret) {
    return keychainSave(*secrets_, secret, account, s3KeychainService());
}

void DiskSheetPresenter::notifyActionFailed(const std::string& title) {
    model_.notify(AppNotification::Kind::actionFailed, title);
}

void DiskSheetPresenter::adoptBucket(const std::string& uri, const std::string& /*secret*/) {
    // The secret is in the keyring by now; selecting the bucket reads it from there, so the key
    // is kept in one place only.
    const auto& destinations = model_.destinationPaths();
    if (std::find(destinations.begin(), destinations.end(), uri) == destinations.end()) model_.addDestination(uri);
    else model_.loadS3Secrets({uri});
}

void DiskSheetPresenter::closeSheet() { sheets_.setS3Dialog(false); }

}  // namespace marlox::zidodev
