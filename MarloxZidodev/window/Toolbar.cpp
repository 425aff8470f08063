#include "window/Toolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "kit/BrandFonts.h"
#include "kit/KitText.h"
#include "kit/Theme.h"
#include "window/NotificationBox.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

namespace {

const QColor wordColor = kit::Theme::rgb(0xA9A6B2);
const QColor glyphColor = kit::Theme::rgb(0x8A8794);

QFont wordFont() { return kit::brandFont(kit::FontWeight::medium, 10); }

}  // namespace

ToolbarGlyphButton::ToolbarGlyphButton(kit::Glyph glyph, const QString& title, bool labelled, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), labelled_(labelled) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToolbarGlyphButton::sizeHint() const {
    if (!labelled_) return {17, 22};
    const QFontMetricsF metrics(wordFont());
    return {std::max(17, static_cast<int>(std::ceil(metrics.horizontalAdvance(text())))),
            17 + 3 + static_cast<int>(std::ceil(metrics.height()))};
}

void ToolbarGlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    const double glyphHeight = labelled_ ? 17 : 22;
    kit::strokeGlyph(painter, kit::glyphDrawing(glyph_), QRectF((width() - 17) / 2.0, (glyphHeight - 17) / 2.0, 17, 17),
                     1.8, glyphColor);
    if (!labelled_) return;
    painter.setFont(wordFont());
    painter.setPen(wordColor);
    painter.drawText(QRectF(0, 20, width(), height() - 20), Qt::AlignHCenter | Qt::AlignTop, text());
}

WindowToolbar::WindowToolbar(bool labelled, NotificationStore& store, const std::string& clock, const ToolSheets& sheets,
                             std::function<void(AppModel::ActiveSheet)> open, QWidget* parent)
    : QWidget(parent), labelled_(labelled) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(labelled ? 10 : 18);
    row->setAlignment(Qt::AlignTop);

    auto* bellItem = new QWidget(this);
    auto* bellColumn = new QVBoxLayout(bellItem);
    bellColumn->setContentsMargins(0, 0, 0, 0);
    bellColumn->setSpacing(3);
    bell_ = new NotificationBell(store, clock, bellItem);
    if (labelled) bell_->setFixedHeight(17);
    bellColumn->addWidget(bell_, 0, Qt::AlignHCenter);
    if (labelled) {
        auto* word = new kit::KitText(tx("Alerts"), wordFont(), wordColor, bellItem);
        word->setLines(kit::KitText::Lines::single);
        bellColumn->addWidget(word, 0, Qt::AlignHCenter);
    }
    row->addWidget(bellItem, 0, Qt::AlignTop);

    for (const auto& entry : toolbarTools()) {
        auto* button = new ToolbarGlyphButton(entry.glyph, tx(entry.word), labelled, this);
        button->setAccessibleName(tx(entry.spokenName));
        if (auto reason = notBuiltReason(sheets, entry.sheet)) {
            button->setEnabled(false);
            button->setToolTip(tx(entry.help) + "\n" + *reason);
        } else {
            button->setToolTip(tx(entry.help));
        }
        const auto sheet = entry.sheet;
        connect(button, &QAbstractButton::clicked, this, [open, sheet] { open(sheet); });
        row->addWidget(button, 0, Qt::AlignTop);
        buttons_.push_back(button);
    }
}

ToolbarGlyphButton* WindowToolbar::button(AppModel::ActiveSheet sheet) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (toolbarTools()[i].sheet == sheet) return buttons_[i];
    return nullptr;
}

}  // namespace marlox::zidodev
