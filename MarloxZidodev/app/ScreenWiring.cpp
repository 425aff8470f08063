#include "app/ScreenWiring.h"

#include <memory>

#include "app/DiskSheetPresenter.h"
#include "desktop/UDisksVolumeRenamer.h"
#include "disks/DiskViews.h"
#include "kit/Motion.h"
#include "model/DiskSheets.h"
#include "model/TransferCards.h"
#include "model/VolumeLabeling.h"
#include "transfers/DesktopActions.h"
#include "transfers/DropZones.h"
#include "transfers/TransferPanel.h"
#include "transfers/TransfersView.h"

namespace marlox::zidodev {

namespace {

// What the screens of one model share: built on first use, rebuilt for another model.
struct Shared {
    AppModel* model = nullptr;
    std::unique_ptr<TransferCards> cards;
    std::unique_ptr<DiskSheets> sheets;
    std::unique_ptr<disksui::DiskContext> context;

    void bind(AppModel& m) {
        if (model == &m) return;
        model = &m;
        context.reset();
        cards = std::make_unique<TransferCards>(m);
        // A mounted card is relabelled through UDisks2 where it manages the device, else with the
        // file system's labelling tool.
        sheets = std::make_unique<DiskSheets>(
            m, HealthProbe{},
            std::make_shared<UDisksVolumeRenamer>(QDBusConnection::systemBus(), VolumeRenamer::live(),
                                                  VolumeLabeling::timeLimit));
        context = std::make_unique<disksui::DiskContext>(
            disksui::DiskContext{m, *sheets, transfersui::DesktopActions::live()});
    }
};

Moment now() { return momentFromEpoch(kit::nowSeconds()); }

}  // namespace

WorkAreaScreens transferAndDiskScreens() {
    auto shared = std::make_shared<Shared>();
    WorkAreaScreens screens;
    screens.dropZone = [shared](AppModel& model, DropRole role, QWidget* parent) -> QWidget* {
        shared->bind(model);
        return new transfersui::DropZone(role == DropRole::source ? AppModel::Role::source : AppModel::Role::destination,
                                         *shared->context, *shared->cards, parent);
    };
    screens.diskCard = [shared](AppModel& model, const Volume& volume, QWidget* parent) -> QWidget* {
        shared->bind(model);
        return new disksui::DiskGridCard(volume, *shared->context, parent);
    };
    screens.transfersList = [shared](AppModel& model, QWidget* parent) -> QWidget* {
        shared->bind(model);
        return new transfersui::TransfersView(model, *shared->cards, transfersui::DesktopActions::live(), parent);
    };
    screens.transferPanel = [shared](AppModel& model, QWidget* parent) -> QWidget* {
        shared->bind(model);
        return new transfersui::TransferPanel(model, &now, parent);
    };
    screens.transferPanelBar = [shared](AppModel& model, QWidget* parent) -> QWidget* {
        shared->bind(model);
        return new transfersui::TransferPanelBar(model, parent);
    };
    screens.diskSheets = [shared](AppModel& model, PresentPanel present, QObject* owner) {
        shared->bind(model);
        new DiskSheetPresenter(model, *shared->sheets, std::move(present), {}, owner);
    };
    return screens;
}

}  // namespace marlox::zidodev
