#include "settings/SettingsView.h"

#include <algorithm>
#include <cctype>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/AsciiText.h"
#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/KitAccessibility.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/SheetChrome.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsReset.h"
#include "settings/SettingsText.h"

namespace marlox::zidodev {

namespace Theme = kit::Theme;
using settings::localized;

namespace {

struct TabFacts {
    SettingsView::Tab tab;
    std::string_view raw;
    const char* title;
    const char* subtitle;
    kit::Glyph glyph;
};

constexpr std::array<TabFacts, 8> kTabs{{
    {SettingsView::Tab::general, "general", "General", "Applies to every transfer", kit::Glyph::sun},
    {SettingsView::Tab::organize, "organize", "Organize", "Names every folder and file", kit::Glyph::folder},
    {SettingsView::Tab::verification, "verify", "Verify", "Decides what a copy proves", kit::Glyph::verify},
    {SettingsView::Tab::reports, "reports", "Reports", "What is written, and where", kit::Glyph::document},
    {SettingsView::Tab::automation, "automation", "Automation", "Runs Vudoduz without a click", kit::Glyph::bolt},
    {SettingsView::Tab::disks, "disks", "Disks", "Which volumes the grid shows", kit::Glyph::disk},
    {SettingsView::Tab::presets, "presets", "Presets", "Per-card setups, saved", kit::Glyph::sliders},
    {SettingsView::Tab::account, "account", "Account", "This Mac and this sign-in", kit::Glyph::person},
}};

const TabFacts& facts(SettingsView::Tab tab) { return kTabs[static_cast<std::size_t>(tab)]; }

// The round dot of the sign-in line.
class Dot : public QWidget {
public:
    Dot(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(6, 6); }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

// A tab's page: as tall as its column is at the page's width. The minimum a wrapping text asks for
// (one word a line) would otherwise make the scroll area scroll a page that fits.
class Page : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

// The rail's column on its faint full-height background.
class RailPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::rgb(0xFAFAF9, 0.02)); }
};

}  // namespace

namespace settings {

RailRow::RailRow(kit::Glyph glyph, const QString& title, bool active, QWidget* parent)
    : QAbstractButton(parent), active_(active) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    background_ = new RailRowBackground(active, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    icon_ = new kit::GlyphIcon(glyph, 14, 1.8, Theme::inkMuted, std::nullopt, this);
    title_ = new kit::KitText(title, kit::brandFont(kit::FontWeight::regular, 12.5), Theme::inkDim, this);
    title_->setLines(kit::KitText::Lines::single);
    for (QWidget* w : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(title_)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    background_->lower();
    setActive(active);
}

void RailRow::setActive(bool active) {
    active_ = active;
    background_->setActive(active);
    icon_->setColor(active ? Theme::accentSoft : Theme::inkMuted);
    title_->setFont(kit::brandFont(active ? kit::FontWeight::semibold : kit::FontWeight::regular, 12.5));
    title_->setColor(active ? Theme::ink : Theme::inkDim);
    kit::setAccessibleSelected(this, active);
}

QSize RailRow::sizeHint() const { return {162, 32}; }

void RailRow::resizeEvent(QResizeEvent*) { background_->setGeometry(rect()); }

bool RailRow::hitButton(const QPoint& pos) const {
    return kit::continuousRoundedRect(QRectF(rect()), 8).contains(QPointF(pos));
}

}  // namespace settings

const std::array<SettingsView::Tab, 8>& SettingsView::allTabs() {
    static const std::array<Tab, 8> tabs{Tab::general,    Tab::organize, Tab::verification, Tab::reports,
                                         Tab::automation, Tab::disks,    Tab::presets,      Tab::account};
    return tabs;
}

std::string_view SettingsView::rawValue(Tab tab) { return facts(tab).raw; }

std::optional<SettingsView::Tab> SettingsView::tabFromRaw(std::string_view raw) {
    for (const auto& f : kTabs) {
        if (AsciiText::equalIgnoringCase(raw, f.raw)) return f.tab;
    }
    return std::nullopt;
}

QString SettingsView::title(Tab tab) { return localized(facts(tab).title); }
QString SettingsView::subtitle(Tab tab) { return localized(facts(tab).subtitle); }
kit::Glyph SettingsView::glyph(Tab tab) { return facts(tab).glyph; }

SettingsView::SettingsView(SettingsHost& host, Bodies bodies, Tab tab, QSize sheetSize, QWidget* parent)
    : QWidget(parent), host_(host), bodies_(std::move(bodies)), tab_(tab), counter_(host.counter()) {
    QWidget* rail = buildRail();
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    QWidget* footer = buildFooter();
    chrome_ = new kit::SheetChrome({title(tab_), subtitle(tab_), sheetSize.width(), sheetSize.height(),
                                    localized("CHANGES SAVE AS YOU MAKE THEM"), [this] { close(); }},
                                   scroll_, rail, footer, this);
    chrome_->setGeometry(rect());

    connect(&host_, &SettingsHost::counterChanged, this, [this](qint64 value) {
        if (value == counter_) return;
        counter_ = value;
        emit counterChanged(counter_);
    });
    connect(&host_, &SettingsHost::changed, this, &SettingsView::refreshSignIn);
    // While the Reports page shows, the queue's receipt placement follows the settings it reads.
    connect(&host_.prefs(), &Prefs::changed, this, [this](const OrganizePrefs& previous) {
        const OrganizePrefs& now = host_.prefs().data();
        if (tab_ == Tab::reports && (previous.transferLogEnabled != now.transferLogEnabled ||
                                     previous.transferLogLocation != now.transferLogLocation ||
                                     previous.cameraReportCustomFolder != now.cameraReportCustomFolder))
            host_.applyReceiptPlacement();
    });
    setAttribute(Qt::WA_StyledBackground, false);
    resize(sheetSize);
    showBody();
}

SettingsView::~SettingsView() = default;

QWidget* SettingsView::buildRail() {
    auto* rail = new RailPanel;
    rail->setFixedWidth(186);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(12, 18, 12, 18);
    column->setSpacing(2);
    auto* heading = new kit::MonoLabel(localized("SETTINGS"), 11, 0.22, Theme::inkMuted, rail);
    heading->setLines(kit::KitText::Lines::single);
    auto* headingBox = new QVBoxLayout;
    headingBox->setContentsMargins(10, 0, 10, 12);
    headingBox->addWidget(heading);
    column->addLayout(headingBox);
    for (const Tab t : allTabs()) {
        auto* row = new settings::RailRow(glyph(t), title(t), t == tab_, rail);
        rows_[static_cast<std::size_t>(t)] = row;
        column->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [this, t] { selectTab(t); });
    }
    column->addStretch(1);
    column->addSpacing(8);
    auto* signIn = new QWidget(rail);
    auto* line = new QHBoxLayout(signIn);
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(8);
    signInDot_ = new Dot(Theme::inkGhost, signIn);
    signInText_ = new kit::KitText(QString(), kit::monoFont(10, 0.14), Theme::inkGhost, signIn);
    signInText_->setLines(kit::KitText::Lines::single);
    line->addWidget(signInDot_, 0, Qt::AlignVCenter);
    line->addWidget(signInText_, 0, Qt::AlignVCenter);
    line->addStretch(1);
    column->addWidget(signIn);
    refreshSignIn();
    return rail;
}

QWidget* SettingsView::buildFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    reset_ = new settings::ResetButton(title(tab_), resetArmed_, footer);
    connect(reset_, &settings::ResetButton::armedChanged, this, [this](bool armed) { resetArmed_ = armed; });
    connect(reset_, &settings::ResetButton::reset, this, &SettingsView::resetCurrentTab);
    auto* done = new kit::PrimaryButton(localized("Done"), kit::ButtonStyle{30, 12.5, 8, 18}, footer);
    connect(done, &QAbstractButton::clicked, this, &SettingsView::close);
    row->addWidget(reset_, 0, Qt::AlignVCenter);
    row->addWidget(done, 0, Qt::AlignVCenter);
    return footer;
}

void SettingsView::refreshSignIn() {
    const bool signedIn = host_.isSignedIn();
    static_cast<Dot*>(signInDot_)->setColor(signedIn ? Theme::statusGreen : Theme::inkGhost);
    signInText_->setText(signedIn ? localized("SIGNED IN") : localized("SIGNED OUT"));
}

void SettingsView::selectTab(Tab tab) {
    tab_ = tab;
    setResetArmed(false);
    for (const Tab t : allTabs()) rows_[static_cast<std::size_t>(t)]->setActive(t == tab_);
    chrome_->header()->titleText()->setText(title(tab_));
    if (auto* context = chrome_->header()->contextText()) context->setText(subtitle(tab_));
    reset_->setTab(title(tab_));
    showBody();
    emit tabChanged(tab_);
}

void SettingsView::setResetArmed(bool armed) {
    resetArmed_ = armed;
    reset_->setArmed(armed);
}

void SettingsView::showBody() {
    QWidget* page = new Page;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(0);
    const auto& factory = bodies_.tabs[static_cast<std::size_t>(tab_)];
    body_ = factory ? factory(*this) : nullptr;
    if (body_) column->addWidget(body_);
    column->addStretch(1);
    scroll_->setWidget(page);  // deletes the previous page
    page->setAutoFillBackground(false);  // setWidget turns it on, which would paint the page white
    scroll_->verticalScrollBar()->setValue(0);
}

void SettingsView::resetCurrentTab() { resetSettingsTab(tab_, host_); }

void SettingsView::close() { host_.closeSettings(); }

void SettingsView::openTemplateForm() {
    if (!bodies_.templateForm || overlay_) return;
    showTemplateForm_ = true;
    overlay_ = bodies_.templateForm(*this, [this] { closeOverlay(); });
    overlay_->setParent(this);
    overlay_->setGeometry(rect());
    overlay_->show();
    overlay_->raise();
}

void SettingsView::editPreset(const Preset& preset) {
    if (!bodies_.presetEditor || overlay_) return;
    editingPreset_ = preset;
    overlay_ = bodies_.presetEditor(*this, preset, [this] { closeOverlay(); });
    overlay_->setParent(this);
    overlay_->setGeometry(rect());
    overlay_->show();
    overlay_->raise();
}

void SettingsView::closeOverlay() {
    showTemplateForm_ = false;
    editingPreset_.reset();
    if (overlay_) overlay_->deleteLater();
    overlay_ = nullptr;
}

// Escape closes from anywhere in the sheet: key presses nothing inside takes come up to here.
void SettingsView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !overlay_) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::resizeEvent(QResizeEvent*) {
    chrome_->setGeometry(rect());
    if (overlay_) overlay_->setGeometry(rect());
}

}  // namespace marlox::zidodev
