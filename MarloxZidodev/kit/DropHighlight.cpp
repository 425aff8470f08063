#include "kit/DropHighlight.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "kit/BrandFonts.h"
#include "kit/Glyphs.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"

namespace marlox::kit {

namespace {
constexpr double inset = 8, glyphSize = 16, pillSpacing = 8, pillPaddingX = 16, pillPaddingY = 10;
QFont labelFont() { return brandFont(FontWeight::semibold, 13); }
}  // namespace

DropHighlight::DropHighlight(const QString& label, double cornerRadius, QWidget* content)
    : QWidget(content), label_(label), cornerRadius_(cornerRadius) {
    setObjectName("dropHighlight");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    content->installEventFilter(this);
    setGeometry(content->rect());
    hide();
}

void DropHighlight::setActive(bool active) {
    if (active) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(active);
}

bool DropHighlight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Children added later are laid over it; it stays on top while it shows.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) raise();
    return false;
}

QRectF DropHighlight::pillRect() const {
    const QFontMetricsF metrics(labelFont());
    const double w = pillPaddingX * 2 + glyphSize + pillSpacing + metrics.horizontalAdvance(label_);
    const double h = pillPaddingY * 2 + std::max(glyphSize, metrics.height());
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void DropHighlight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QPainterPath shape = continuousRoundedRect(box, cornerRadius_);
    painter.fillPath(shape, Theme::withOpacity(Theme::accent, 0.08));
    // The border inside the edge: its centre line half a stroke in.
    QPen dashed(Theme::accent, 1.5);
    dashed.setDashPattern({7 / 1.5, 5 / 1.5});
    painter.strokePath(continuousRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius_ - 0.75), dashed);

    const QRectF pill = pillRect();
    paintSurface(painter, pill, {10, Theme::rgb(0x15141B, 0.98), Theme::withOpacity(Theme::accent, 0.6), 1});
    const QRectF glyph(pill.left() + pillPaddingX, pill.center().y() - glyphSize / 2, glyphSize, glyphSize);
    strokeGlyph(painter, glyphDrawing(Glyph::dropArrow), glyph, 1.8, Theme::accent);
    painter.setFont(labelFont());
    painter.setPen(Theme::ink);
    const QRectF text(glyph.right() + pillSpacing, pill.top(), pill.right() - pillPaddingX - glyph.right() - pillSpacing,
                      pill.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label_);
}

}  // namespace marlox::kit
