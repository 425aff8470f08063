#include "window/HeaderBar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "kit/BrandFonts.h"
#include "kit/KitText.h"
#include "kit/MarloxMark.h"
#include "kit/Notes.h"
#include "kit/Theme.h"
#include "platform/EngineInfo.h"
#include "window/Toolbar.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

using kit::Theme::rgb;

namespace {

constexpr int padLeading = 24, padTop = 18, padBottom = 14, rowHeight = 26;

kit::KitText* oneLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* t = new kit::KitText(text, font, color, parent);
    t->setLines(kit::KitText::Lines::single);
    return t;
}

class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedSize(1, 20); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), rgb(0xFAFAF9, 0.22)); }
};

QWidget* wordmark(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setLayoutDirection(Qt::LeftToRight);  // the brand reads left to right in every language
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    auto* mark = new kit::MarloxMark(26, std::nullopt, false, w);
    mark->setFixedSize(26, 23);
    h->addWidget(mark);
    h->addWidget(oneLine(tx("marlox"), kit::brandFont(kit::FontWeight::semibold, 20, -0.6 / 20), kit::Theme::ink, w));
    h->addWidget(new Rule(w));
    h->addWidget(oneLine(tx("VUDODUZ"), kit::monoFont(12, 4.08 / 12, kit::FontWeight::medium), rgb(0xC9C6D0), w));
    return w;
}

}  // namespace

HeaderBar::HeaderBar(const Options& options, NotificationStore& store, const ToolSheets& sheets,
                     std::function<void(AppModel::ActiveSheet)> open, QWidget* parent)
    : QWidget(parent) {
    setObjectName("headerBar");
    labelledRow_ = makeRow(options, true, labelledToolbar_, store, sheets, open);
    glyphRow_ = makeRow(options, false, glyphToolbar_, store, sheets, open);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(padTop + rowHeight + padBottom);
    choose();
}

QWidget* HeaderBar::makeRow(const Options& options, bool labelled, WindowToolbar*& toolbar, NotificationStore& store,
                            const ToolSheets& sheets, const std::function<void(AppModel::ActiveSheet)>& open) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(padLeading, 0, padLeading, 0);
    h->setSpacing(14);
    h->addWidget(wordmark(row));
    h->addWidget(oneLine("v" + QString::fromUtf8(EngineInfo::version.data(), EngineInfo::version.size()), kit::monoFont(11),
                         rgb(0x56535F), row));
    if (options.demo) h->addWidget(new kit::StatusChip(tx("DEMO"), kit::Theme::tungsten, rgb(0xF0973B, 0.15), 2, 5, row));
    // The flexible space: the row's spacing on both of its sides keeps it above 20 points.
    h->addStretch(1);
    toolbar = new WindowToolbar(labelled, store, options.clock, sheets, open, row);
    h->addWidget(toolbar);
    return row;
}

bool HeaderBar::showsLabelled() const { return labelledRow_->isVisibleTo(this); }

WindowToolbar* HeaderBar::toolbar() const { return showsLabelled() ? labelledToolbar_ : glyphToolbar_; }

QSize HeaderBar::sizeHint() const { return {labelledRow_->sizeHint().width(), height()}; }

QSize HeaderBar::minimumSizeHint() const { return {0, height()}; }

void HeaderBar::resizeEvent(QResizeEvent*) { choose(); }

void HeaderBar::choose() {
    const bool fits = labelledRow_->sizeHint().width() <= width();
    labelledRow_->setVisible(fits);
    glyphRow_->setVisible(!fits);
    // Rows are vertically centred in the 26-point bar below the 18-point top padding.
    for (QWidget* row : {labelledRow_, glyphRow_}) {
        const int h = std::max(rowHeight, row->sizeHint().height());
        row->setGeometry(0, padTop + (rowHeight - h) / 2, width(), h);
    }
}

}  // namespace marlox::zidodev
