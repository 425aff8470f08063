#include "disks/DiskMenu.h"

#include <algorithm>

#include <QFileDialog>
#include <QMenu>

#include "disks/DiskViews.h"
#include "kit/TextFormats.h"
#include "model/DiskSheets.h"
#include "model/ModelText.h"
#include "model/ToolText.h"
#include "transfers/DesktopActions.h"

namespace marlox::zidodev::disksui {

namespace {

// Asks for a subfolder of the volume; the model checks it on a worker and says why not.
void chooseDestinationFolder(DiskContext& context, const Volume& volume, QWidget* parent) {
    if (context.model.isDemo()) return;
    QFileDialog dialog(parent, appText("Choose a subfolder on %@ to offload into", {isolated(volume.name)}),
                       QString::fromStdString(volume.path));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, appText("Choose Folder"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string folder = dialog.selectedFiles().front().toStdString();
    auto& model = context.model;
    model.setDestinationFolder(volume.path, folder, [&model, folder](std::optional<std::string> refusal) {
        if (!refusal) model.rememberDestinationFolder(folder);
    });
}

}  // namespace

QMenu* buildDiskMenu(DiskContext& context, const Volume& volume, QWidget* parent) {
    auto& model = context.model;
    auto* menu = new QMenu(parent);
    const auto role = model.role(volume.path);
    const bool bucket = volume.kind == VolumeKind::cloud;
    const std::string path = volume.path;

    if (!bucket) {
        auto* source = menu->addAction(appText("Set as Source"), menu, [&model, path] { model.addSource(path); });
        source->setEnabled(role != AppModel::Role::source);
        menu->addAction(appText("Browse folders…"), menu, [&context, volume] { context.sheets.setBrowsing(volume); });
    }
    if (!volume.isReadOnly) {
        auto* destination =
            menu->addAction(appText("Set as Destination"), menu, [&model, path] { model.addDestination(path); });
        destination->setEnabled(role != AppModel::Role::destination);
    } else {
        menu->addAction(appText("Set as Destination: read-only, source only"))->setEnabled(false);
    }
    if (role == AppModel::Role::source)
        menu->addAction(appText("Rename Card…"), menu, [&model, path] { model.setEditingLabelPath(path); });
    if (role == AppModel::Role::destination && !bucket) {
        auto* folders = menu->addMenu(appText("Destination Folder"));
        folders->addAction(appText("Browse…"), menu,
                           [&context, volume, parent] { chooseDestinationFolder(context, volume, parent); });
        if (model.destinationFolder(path))
            folders->addAction(appText("Use Volume Root"), menu, [&model, path] { model.clearDestinationFolder(path); });
        const auto recents = model.recentDestinationFolders(path);
        if (!recents.empty()) {
            folders->addSeparator();
            for (const auto& folder : recents)
                folders->addAction(kit::truncateMiddle(QString::fromStdString(folder), 46), menu, [&model, path, folder] {
                    model.setDestinationFolder(path, folder, [&model, folder](std::optional<std::string> refusal) {
                        if (!refusal) model.rememberDestinationFolder(folder);
                    });
                });
            folders->addSeparator();
            folders->addAction(appText("Clear Recents"), menu, [&model] { model.clearRecentDestinationFolders(); });
        }
        if (const auto candidates = model.cascadeCandidates(path); !candidates.empty()) {
            auto* cascade = menu->addMenu(appText("Cascade from"));
            for (const auto& candidate : candidates) {
                const auto v = model.volume(candidate);
                const QString title = QString::fromStdString(v ? v->name : lastComponent(candidate));
                // Validated again on choice: another cascade may have been made meanwhile.
                cascade->addAction(title, menu, [&model, path, candidate] { model.setCascadeParent(path, candidate); });
            }
        }
        if (model.cascadeParent().count(path))
            menu->addAction(appText("Un-cascade"), menu, [&model, path] { model.removeCascadeParent(path); });
    }
    if (role) menu->addAction(appText("Unassign"), menu, [&model, path] { model.unassign(path); });
    menu->addSeparator();
    if (bucket) {
        menu->addAction(appText("Remove bucket"), menu, [&model, path] { model.removeS3Destination(path); });
        return menu;
    }
    menu->addAction(appText("Check Health…"), menu, [&context, volume] { context.sheets.showHealth(volume); });
    if (DiskSheets::isRenameable(volume))
        menu->addAction(appText("Rename…"), menu, [&context, volume] { context.sheets.setRenaming(volume); });
    const auto names = model.mountedDiskNames();
    if (std::find(names.begin(), names.end(), volume.name) != names.end())
        menu->addAction(appText("Hide from Disk List"), menu, [&model, name = volume.name] { model.hideDisk(name); });
    if (volume.isRemovable || volume.isEjectable)
        menu->addAction(appText("Eject"), menu, [&model, volume] { model.eject(volume); });
    menu->addAction(appText("Reveal in Finder"), menu, [&context, path] {
        if (!context.model.isDemo()) context.desktop.showFolder(path);
    });
    return menu;
}

}  // namespace marlox::zidodev::disksui
