#include "app/TransferShotCLI.h"

#include <QWidget>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "app/ScreenWiring.h"
#include "disks/NearFullStrip.h"
#include "kit/Motion.h"
#include "kit/ShotWindow.h"
#include "model/AppModel.h"
#include "model/DiskSheets.h"
#include "transfers/DesktopActions.h"
#include "window/ContentView.h"

namespace marlox::zidodev::TransferShotCLI {
namespace {

namespace Shot = kit::ShotWindow;

constexpr const char* shortNames[] = {"A_CAM", "B_CAM"};
constexpr const char* longNames[] = {"A_CAM_MAIN_UNIT_STEADICAM_PLATE_01", "B_CAM_SECOND_UNIT_DRONE_PLATE_02"};
constexpr int captureSettleMs = 2500;

std::string lastComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

QWidget* mainWindowContent(AppModel& model) {
    WindowServices services;
    services.screens = transferAndDiskScreens();
    return new ContentView(model, std::move(services));
}

int writeWindow(QWidget& window, const Shot::Picture& picture, const std::string& output, Shot::Size size,
                const std::string& description) {
    if (!picture.failure.empty()) return Shot::fail(mode, picture.failure);
    if (const auto error = Shot::writeFile(output, picture.png)) return Shot::fail(mode, *error);
    // Offscreen no window manager draws a frame, so the picture is the window's content alone.
    std::fputs((Shot::successLine(mode, output, size, picture.pixelWidth, picture.pixelHeight, description) +
                "; hosted in the app's own window, drawn without the window manager's frame; " +
                Shot::directionReport(window) + "\n")
                   .c_str(),
               stdout);
    return 0;
}

Words words(const std::vector<std::string>& arguments) {
    const auto has = [&](std::string_view word) {
        return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
    };
    Words w;
    w.closed = has("closed"), w.multi = has("multi"), w.running = has("running"), w.reports = has("reports");
    w.stacked = has("stacked"), w.alt = has("alt"), w.longNames = has("long"), w.cards = has("cards");
    w.failed = has("failed"), w.nearfull = has("nearfull"), w.motion = has("motion"), w.reduce = has("reduce");
    return w;
}

std::string mainDescription(AppModel& model, const Words& words) {
    std::vector<std::string> drives;
    for (const auto& path : model.destinationPaths()) {
        const auto volume = model.volume(path);
        drives.push_back(volume ? volume->name : lastComponent(path));
    }
    std::string text = fmt::format("{} card(s) → {}, panel {}", model.sourcePaths().size(), fmt::join(drives, "+"),
                                   model.transferPanelOpen() ? "OPEN" : "CLOSED");
    const auto& transfers = model.manager().transfers();
    if (words.running) text += fmt::format(", {} queued", transfers.size());
    if (words.reports) {
        std::vector<std::string_view> badges;
        for (const auto& t : transfers)
            badges.push_back(model.manager().postDelivery(t.id).value_or(PostDeliveryBadge::none).rawValue());
        text += fmt::format(", {} rows, badges {}", transfers.size(), fmt::join(badges, "/"));
    }
    return text;
}

int run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return Shot::usageFailure(mode, usage);
    const Shot::Size size = Shot::positionalSize(arguments, {1240, 820});
    if (!Shot::drawable(size)) return Shot::usageFailure(mode, usage);
    const Words w = words(arguments);

    auto demo = Shot::demoAppModel(false);
    AppModel& model = demo->model();
    model.prefs().acceptAgreement();
    Shot::listDemoVolumes(model);

    // The model's own refusals, internal disks left out of both lists.
    std::vector<Volume> cards, drives;
    for (const auto& v : model.volumes()) {
        if (v.kind != VolumeKind::cloud && !v.isInternal) cards.push_back(v);
        if (!v.isReadOnly && !v.isInternal) drives.push_back(v);
    }
    if (cards.size() < 2 || drives.empty()) {
        std::fputs(fmt::format("{}: the demo published {} card(s) and {} drive(s), need 2 and 1\n", mode, cards.size(),
                               drives.size())
                       .c_str(),
                   stderr);
        return 1;
    }
    const std::size_t picked = w.multi || w.reports ? 2 : 1;
    for (std::size_t i = 0; i < picked; ++i) model.addSource(cards[i].path);
    if (model.selectedDestinations().empty()) model.addDestination(drives[0].path);
    if (w.reports && drives.size() >= 2) model.addDestination(drives[1].path);
    for (std::size_t i = 0; i < picked; ++i) model.setLabel(w.longNames ? longNames[i] : shortNames[i], cards[i].path);
    if (w.longNames && !model.destinationPaths().empty()) {
        const std::string d = model.destinationPaths().front();
        model.setDestinationFolder(d, d + "/Clients/Ziraro Pictures/2026/Dailies/Day 14/Camera A");
    }

    // A start answers once its copies are queued; the waits after it count from there.
    const auto start = [&] {
        bool answered = false;
        model.startTransfersFromPanel(model.elementValuesInEffect(), {},
                                      [&answered](const HTTPAPIMapper::AddOutcome&) { answered = true; });
        Shot::runFor(5'000, [&] { return answered; });
    };
    if (w.stacked || w.running) {
        start();
        Shot::runFor(600);
    }
    if (w.reports) {
        start();
        const auto& manager = model.manager();
        Shot::runFor(20'000, [&] {
            const auto& transfers = manager.transfers();
            return std::all_of(transfers.begin(), transfers.end(), [](const Transfer& t) { return t.state.isTerminal(); });
        });
        // The queue's last bookkeeping of the ended copies lands first, so it cannot undo the badges.
        Shot::runFor(200);
        const PostDeliveryBadge badges[] = {PostDeliveryBadge::working, PostDeliveryBadge::complete,
                                            PostDeliveryBadge::failed, PostDeliveryBadge::none};
        const auto transfers = manager.transfers();
        for (std::size_t i = 0; i < transfers.size() && i < 4; ++i)
            model.manager().setPostDeliveryForPreview(badges[i], transfers[i].id);
        Shot::runFor(200);
    }
    if (w.cards) return renderCards(model, w.failed, arguments[0], size.width, size.height);

    if (w.stacked) {
        model.setTransferPanelOpen(true);
        model.setTransfersExpanded(true);
        Shot::runFor(100);
        if (w.alt) {
            model.setTransfersExpanded(false);
            model.setTransferPanelOpen(false);
        } else {
            model.setTransferPanelOpen(false);
            model.setTransfersExpanded(false);
        }
    } else {
        model.setTransferPanelOpen(!(w.reports || w.closed));
    }
    std::string description = mainDescription(model, w);

    std::unique_ptr<QWidget> window;
    Shot::Picture picture;
    if (w.motion) {
        model.setTransferPanelOpen(true);
        kit::setReduceMotion(w.reduce);
        description = std::string("sheet collapse at 100 ms, Reduce Motion ") +
                      (w.reduce ? "ON — must already be collapsed" : "off — must be mid-flight");
        window = Shot::host(mainWindowContent(model), size);
        Shot::settle(*window, captureSettleMs);
        model.setTransferPanelOpen(false);
        Shot::settle(*window, 100);
        picture = Shot::captureWindow(*window, 0);
    } else if (w.nearfull) {
        DiskSheets sheets(model);
        disksui::DiskContext context{model, sheets, transfersui::DesktopActions::live()};
        description = "the nearly-full warning, either side of 90%";
        window = Shot::host(new disksui::NearFullStrip(context), size);
        picture = Shot::captureWindow(*window, captureSettleMs);
        return writeWindow(*window, picture, arguments[0], size, description);
    } else {
        window = Shot::host(mainWindowContent(model), size);
        picture = Shot::captureWindow(*window, captureSettleMs);
    }
    return writeWindow(*window, picture, arguments[0], size, description);
}

}  // namespace marlox::zidodev::TransferShotCLI
