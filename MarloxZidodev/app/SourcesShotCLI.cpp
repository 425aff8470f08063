#include "app/SourcesShotCLI.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "disks/DiskViews.h"
#include "kit/ShotWindow.h"
#include "kit/Theme.h"
#include "model/AppModel.h"
#include "model/DiskSheets.h"
#include "model/TransferCards.h"
#include "naming/Tokens.h"
#include "settings/FormatField.h"
#include "settings/SettingsText.h"
#include "transfers/DesktopActions.h"
#include "transfers/DropZones.h"

namespace marlox::zidodev::SourcesShotCLI {
namespace {

namespace Shot = kit::ShotWindow;
constexpr int settleMs = 1500;

// The settings' Folder Format field alone, in a scroll view, with the sample preview.
QWidget* formatShot() {
    const std::string folder = "01 Footage/{YYYY}-{MM}-{DD}/{Label}";
    // 25 July 2026, 17:20 UTC.
    const std::string preview = Tokens::previewFolder(folder, "Untitled 1", 1, "C_FX3", momentFromEpoch(1'785'000'000),
                                                      {}, {}, {}, "A001_C001.mov") +
                                "/…";
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(14, 14, 14, 14);
    column->addWidget(new settings::FormatField(
        settings::localized("Folder Format"), QString::fromStdString(folder), settings::tokenNames(Tokens::palette),
        QString::fromStdString(preview),
        settings::localized("The destination sub-path each source is offloaded into. \"/\" nests folders; tokens "
                            "like {YYYY}{MM}{DD} expand to the shoot date."),
        {settings::cardNameTokenGroup(true), settings::productionTokenGroup(true)}));
    column->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return Shot::usageFailure(mode, usage);
    const Shot::Size size = Shot::positionalSize(arguments, {320, 420});
    if (!Shot::drawable(size)) return Shot::usageFailure(mode, usage);
    const auto has = [&](std::string_view word) {
        return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
    };
    if (has("format")) {
        std::unique_ptr<QWidget> view(formatShot());
        return Shot::renderView(*view, mode, arguments[0], size, "the Folder Format editor, {Label} + production groups",
                                settleMs, kit::Theme::stage);
    }

    auto demo = Shot::demoAppModel();
    AppModel& model = demo->model();
    std::vector<Volume> cards;
    for (const auto& v : model.volumes())
        if (v.kind != VolumeKind::cloud && !v.isInternal) cards.push_back(v);
    if (cards.size() < 2) {
        std::fputs(fmt::format("{}: the demo published {} assignable card(s), need 2\n", mode, cards.size()).c_str(),
                   stderr);
        return 1;
    }
    model.addSource(cards[0].path);
    model.addSource(cards[1].path);
    model.setLabel("A_CAM", cards[0].path);
    if (has("editing")) model.setEditingLabelPath(cards[1].path);
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string label = model.label(cards[i].path);
        shown.push_back(SourceLabel::display(cards[i].name, label.empty() ? std::nullopt : std::optional(label)) +
                        " [volume \u201C" + cards[i].name + "\u201D]");
    }

    DiskSheets sheets(model);
    disksui::DiskContext context{model, sheets, transfersui::DesktopActions::live()};
    TransferCards grouping(model);
    transfersui::DropZone zone(AppModel::Role::source, context, grouping);
    return Shot::renderView(zone, mode, arguments[0], size, fmt::format("{}", fmt::join(shown, ", ")), settleMs,
                            kit::Theme::stage);
}

}  // namespace marlox::zidodev::SourcesShotCLI
