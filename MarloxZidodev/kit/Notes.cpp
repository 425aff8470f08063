#include "kit/Notes.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Surfaces.h"
#include "text/EngineText.h"

namespace marlox::kit {

namespace {
constexpr double kBodySize = 11, kBodyLineSpacing = 4.95, kNoteTextWidth = 560;

// Top-aligned row item moved down by `top` points.
QWidget* nudged(QWidget* item, int top, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(0);
    column->addWidget(item);
    column->addStretch(1);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return holder;
}
}  // namespace

std::vector<QString> paragraphs(const QString& text) {
    std::vector<QString> out;
    for (const QString& piece : text.split(QStringLiteral("\n\n"))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) out.push_back(trimmed);
    }
    if (out.empty()) out.push_back(text);
    return out;
}

KitText* bodyText(const QString& text, const QColor& color, QWidget* parent) {
    auto* t = new KitText(text, brandFont(FontWeight::regular, kBodySize), color, parent);
    t->setLineSpacing(kBodyLineSpacing);
    return t;
}

MonoLabel::MonoLabel(const QString& text, double size, double tracking, const QColor& color, QWidget* parent)
    : KitText(text, monoFont(size, tracking), color, parent) {}

StatusChip::StatusChip(const QString& text, const QColor& tint, const QColor& fill, double verticalPadding,
                       double horizontalPadding, QWidget* parent)
    : QWidget(parent),
      text_(text),
      tint_(tint),
      fill_(fill),
      verticalPadding_(verticalPadding),
      horizontalPadding_(horizontalPadding) {
    setFont(monoFont(8, 0.1));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize StatusChip::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 2 * horizontalPadding_)),
            static_cast<int>(std::ceil(metrics.height() + 2 * verticalPadding_))};
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, rect(), {3, fill_});
    painter.setFont(font());
    painter.setPen(tint_);
    painter.drawText(
        QRectF(rect()).adjusted(horizontalPadding_, verticalPadding_, -horizontalPadding_, -verticalPadding_),
        Qt::AlignCenter, text_);
}

QColor cautionColor(CautionTone tone) { return tone == CautionTone::caution ? Theme::tungsten : Theme::statusRed; }

QString cautionLabel(CautionTone tone) {
    return QString::fromStdString(EngineText(tone == CautionTone::caution ? "CAUTION" : "BLOCKED", {}).app());
}

CautionNote::CautionNote(const std::optional<QString>& title, const std::vector<QString>& texts, CautionTone tone,
                         QWidget* parent)
    : QWidget(parent), tone_(tone) {
    for (const QString& text : texts)
        for (QString& p : kit::paragraphs(text)) paragraphs_.push_back(std::move(p));
    const QColor tint = cautionColor(tone);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 11, 11, 11);
    row->setSpacing(10);
    chip_ = new StatusChip(cautionLabel(tone), tint, Theme::withOpacity(tint, 0.14), 2, 5);
    row->addWidget(nudged(chip_, 1, this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    if (title) {
        title_ = new KitText(*title, brandFont(FontWeight::semibold, 12.5), tint, this);
        title_->setMaximumWidth(static_cast<int>(kNoteTextWidth));
        column->addWidget(title_);
    }
    for (const QString& p : paragraphs_) {
        auto* text = bodyText(p, Theme::inkDim, this);
        text->setMaximumWidth(static_cast<int>(kNoteTextWidth));
        column->addWidget(text);
        paragraphTexts_.push_back(text);
    }
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CautionNote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor tint = cautionColor(tone_);
    paintSurface(painter, rect(), {9, Theme::withOpacity(tint, 0.1), Theme::withOpacity(tint, 0.35), 1});
}

AssuranceNote::AssuranceNote(const QString& text, Glyph glyph, const QColor& tint, double maxWidth, QWidget* parent)
    : QWidget(parent), tint_(tint) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);
    icon_ = new GlyphIcon(glyph, 13, 1.8, tint);
    row->addWidget(nudged(icon_, 1, this), 0, Qt::AlignTop);
    text_ = bodyText(text, Theme::ink, this);
    text_->setMaximumWidth(static_cast<int>(kNoteTextWidth));
    row->addWidget(text_, 1, Qt::AlignTop);
    setMaximumWidth(static_cast<int>(maxWidth));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AssuranceNote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, rect(), {8, Theme::withOpacity(tint_, 0.12), Theme::withOpacity(tint_, 0.35), 1});
}

HelperText::HelperText(const QString& text, double maxWidth, QWidget* parent)
    : KitText(text, brandFont(FontWeight::regular, kBodySize), Theme::inkFaint, parent) {
    setLineSpacing(kBodyLineSpacing);
    setMaximumWidth(static_cast<int>(maxWidth));
}

SettingsRow::SettingsRow(const QString& label, QWidget* control, QWidget* accessory, QWidget* parent)
    : QWidget(parent), control_(control) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* leading = new QHBoxLayout;
    leading->setSpacing(9);
    label_ = new KitText(label, brandFont(FontWeight::regular, 12.5), Theme::ink, this);
    leading->addWidget(label_, 0, Qt::AlignVCenter);
    if (accessory) leading->addWidget(accessory, 0, Qt::AlignVCenter);
    leading->addStretch(1);
    row->addLayout(leading, 1);
    row->addWidget(control, 0, Qt::AlignVCenter);
}

}  // namespace marlox::kit
