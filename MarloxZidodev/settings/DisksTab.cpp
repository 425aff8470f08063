#include "settings/DisksTab.h"

#include <algorithm>
#include <cmath>

#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Notes.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "settings/SettingsView.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

HideDiskMenuButton::HideDiskMenuButton(QWidget* parent) : QAbstractButton(parent) {
    setText(localized("Hide a disk"));
    setFont(kit::brandFont(kit::FontWeight::regular, 12));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize HideDiskMenuButton::sizeHint() const {
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 28, 28};
}

void HideDiskMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The main window's card background.
    kit::paintSurface(painter, rect(), {8, Theme::panelFill, Theme::panelStroke, 1});
    painter.setFont(font());
    painter.setPen(Theme::inkDim);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

DisksTab::DisksTab(SettingsView& view, QWidget* parent) : QWidget(parent), host_(view.host()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsSection(localized("HIDDEN DISKS"), this);
    outer->addWidget(section);

    auto* head = new QWidget;
    auto* headRow = rowLayout(10);
    head->setLayout(headRow);
    headRow->addWidget(new kit::HelperText(localized("Hidden disks are removed from the center disk grid. A disk that "
                                                     "is currently assigned as a source or destination is always "
                                                     "shown."),
                                           560, head),
                       1, Qt::AlignLeading | Qt::AlignVCenter);
    headRow->addSpacing(10);
    button_ = new HideDiskMenuButton(head);
    menu_ = new QMenu(button_);
    headRow->addWidget(button_, 0, Qt::AlignVCenter);
    section->add(head);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        fillMenu();
        menu_->popup(button_->mapToGlobal(QPoint(0, button_->height())));
    });

    empty_ = new kit::HelperText(localized("No disks are hidden."), 560);
    section->add(empty_);
    auto* list = new QWidget;
    list_ = new QVBoxLayout(list);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(12);
    section->add(list);
    section->add(new kit::HelperText(
        localized("You can also right-click a disk in the grid and choose \"Hide from Disk List\"."), 560));

    connect(&host_.prefs(), &Prefs::changed, this, &DisksTab::refresh);
    connect(&host_, &SettingsHost::changed, this, &DisksTab::refresh);
    refresh();
}

void DisksTab::fillMenu() {
    menu_->clear();
    const auto names = host_.mountedDiskNames();
    if (names.empty()) {
        menu_->addAction(localized("No disks available to hide"))->setEnabled(false);
        return;
    }
    for (const auto& name : names)
        connect(menu_->addAction(qs(name)), &QAction::triggered, this, [this, name] { host_.hideDisk(name); });
}

void DisksTab::refresh() {
    fillMenu();
    const auto& hidden = host_.prefs().data().hiddenDisks;
    if (hidden != shown_) {
        shown_ = hidden;
        clearLayout(list_);
        rows_.clear();
        for (std::size_t i = 0; i < hidden.size(); ++i) {
            auto* line = new QWidget;
            auto* box = rowLayout(10);
            line->setLayout(box);
            auto* name =
                new kit::KitText(qs(hidden[i]), kit::brandFont(kit::FontWeight::regular, 12.5), Theme::ink, line);
            name->setLines(kit::KitText::Lines::single);
            auto* mounted = new kit::StatusChip(localized("MOUNTED"), Theme::statusGreen,
                                                Theme::withOpacity(Theme::statusGreen, 0.14), 2, 5, line);
            auto* show = new SettingsLinkButton(localized("Show"), Theme::inkMuted, true, line);
            box->addWidget(name, 0, Qt::AlignVCenter);
            box->addWidget(mounted, 0, Qt::AlignVCenter);
            box->addStretch(1);
            box->addSpacing(10);
            box->addWidget(show, 0, Qt::AlignVCenter);
            connect(show, &QAbstractButton::clicked, this, [this, disk = hidden[i]] { host_.unhideDisk(disk); });
            rows_.push_back({name, mounted, show});
            list_->addWidget(ruledRow(i > 0, line, list_->parentWidget()));
        }
    }
    const auto volumes = host_.volumes();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool mounted =
            std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.name == shown_[i]; });
        rows_[i].mounted->setHidden(!mounted);
    }
    empty_->setHidden(!hidden.empty());
    list_->parentWidget()->setHidden(hidden.empty());
}

}  // namespace marlox::zidodev::settings
