#include "verify/ViewPieces.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPainterPath>
#include <unicode/numfmt.h>

#include "kit/Notes.h"
#include "kit/Surfaces.h"
#include "model/ToolText.h"
#include "text/LocalizationTable.h"

namespace marlox::zidodev::verifyui {

namespace {

// One line cut in the middle to the width it is given, left to right.
class MiddleText : public QWidget {
public:
    MiddleText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
        : QWidget(parent), text_(text), color_(color) {
        setFont(font);
        setLayoutDirection(Qt::LeftToRight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1,
                static_cast<int>(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return {24, sizeHint().height()}; }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_);
        painter.setFont(font());
        const QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideMiddle, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_;
    QColor color_;
};

}  // namespace

QFont textFont(double size, kit::FontWeight weight) { return kit::brandFont(weight, size); }

QFont figuresFont(double size, bool medium, double trackingPoints) {
    QFont font = kit::monoFont(size, 0, medium ? kit::FontWeight::medium : kit::FontWeight::regular);
    if (trackingPoints != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, kit::copyTracking(1, trackingPoints));
    return font;
}

kit::KitText* label(const QString& text, const QFont& font, const QColor& color, bool single, QWidget* parent) {
    auto* run = new kit::KitText(text, font, color, parent);
    if (single) run->setLines(kit::KitText::Lines::single);
    return run;
}

QWidget* pathLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    return new MiddleText(text, font, color, parent);
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* namedColumn(QWidget* screen, const char* name, int spacing) {
    screen->setObjectName(name);
    return column(screen, spacing);
}

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

Boxed::Boxed(double radius, QColor fill, QColor stroke, QMargins padding, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), stroke_(stroke) {
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(padding);
    body_->setSpacing(0);
}

void Boxed::setLook(QColor fill, QColor stroke) {
    fill_ = fill;
    stroke_ = stroke;
    update();
}

void Boxed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(painter, QRectF(rect()), {radius_, fill_, stroke_, stroke_.alpha() ? 1.0 : 0.0});
}

Boxed* card(int spacing, QWidget* parent) {
    auto* box = new Boxed(10, Colors::white(0.06), Colors::white(0.12), QMargins(14, 14, 14, 14), parent);
    box->body()->setSpacing(spacing);
    box->setObjectName("verifyCard");
    return box;
}

VerdictBox verdictBox(bool passed, const QString& title, VerdictStyle style) {
    const QColor tint = passed ? Colors::pass : Colors::fail;
    auto* box = new Boxed(10, Colors::withOpacity(tint, 0.10),
                          style.outlined ? Colors::withOpacity(tint, 0.45) : QColor(Qt::transparent),
                          QMargins(12, 12, 12, 12));
    box->setObjectName("verdict");
    auto* line = row(10);
    line->addWidget(symbol(passed ? "checkmark.seal.fill" : "xmark.seal.fill", style.symbolSize, tint));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* shown = label(title, figuresFont(style.titleSize, true, 1), tint, true);
    shown->setObjectName("verdictTitle");
    words->addWidget(shown);
    line->addLayout(words, 1);
    box->body()->addLayout(line);
    return {box, words};
}

QHBoxLayout* symbolHeading(std::string_view symbolName, const QColor& tint, QWidget* title) {
    auto* line = row(10);
    line->addWidget(symbol(symbolName, 20, tint));
    line->addWidget(title, 1);
    return line;
}

kit::TextAction* textAction(const QString& text, const QFont& font, const QColor& color, bool underline,
                            std::optional<kit::Glyph> glyph, QWidget* parent) {
    return new kit::TextAction(
        text, font, color,
        {.padding = {0, 1, 2, 1}, .underline = underline, .glyph = glyph, .hoverOpacity = 0.85}, parent);
}

kit::TextAction* filledAction(const QString& text, const QFont& font, const QColor& textColor, const QColor& fill,
                              QMargins padding, double radius, std::optional<kit::Glyph> glyph, QColor stroke,
                              QWidget* parent) {
    return new kit::TextAction(text, font, textColor,
                               {.surface = {radius, fill, stroke, stroke.alpha() ? 1.0 : 0.0},
                                .padding = padding,
                                .glyph = glyph,
                                .glyphFit = kit::GlyphFit::lineHeight,
                                .hoverOpacity = 0.92},
                               parent);
}

kit::TextAction* startButton(const QString& text, bool enabled) {
    auto* button = filledAction(text, textFont(13, kit::FontWeight::semibold), Qt::white, Colors::violet,
                                QMargins(16, 9, 16, 9), 9);
    button->setEnabled(enabled);
    return button;
}

kit::SymbolIcon* symbol(std::string_view name, double size, const QColor& color, QWidget* parent) {
    return new kit::SymbolIcon(name, size, name.ends_with(".fill") ? 2.2 : 1.8, color, parent);
}

QWidget* symbolLabel(std::string_view symbolName, const QString& text, const QFont& font, const QColor& color,
                     QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* line = row(6);
    holder->setLayout(line);
    line->addWidget(symbol(symbolName, font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() + 1, color), 0,
                    Qt::AlignTop);
    line->addWidget(label(text, font, color), 1);
    return holder;
}

QWidget* detailRow(const QString& name, const QString& value, bool mono, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* line = row(8);
    holder->setLayout(line);
    line->addWidget(label(name, textFont(11), Colors::tertiary, true));
    auto* shown = new MiddleText(value, mono ? figuresFont(11) : textFont(11, kit::FontWeight::medium),
                                 Colors::primary, holder);
    shown->setObjectName("detailValue");
    line->addWidget(shown, 1);
    holder->setAccessibleName(name + ": " + value);
    return holder;
}

BucketRow::BucketRow(std::int64_t count, const QString& title, const QColor& tint, bool open, bool chevron,
                     QWidget* parent)
    : QAbstractButton(parent), count_(count), tint_(tint), open_(open), chevron_(chevron) {
    setText(title);
    setAccessibleName(title);
    setEnabled(count > 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor BucketRow::countColor() const { return count_ != 0 ? tint_ : Colors::tertiary; }

QSize BucketRow::sizeHint() const {
    return {46 + 8 + QFontMetrics(textFont(12)).horizontalAdvance(text()) + 40, QFontMetrics(textFont(12)).height() + 12};
}

void BucketRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(painter, QRectF(rect()), {7, Colors::white(0.09 * 0.55)});
    const QRectF inner = QRectF(rect()).adjusted(10, 6, -10, -6);
    painter.setFont(figuresFont(13, true));
    painter.setPen(countColor());
    painter.drawText(QRectF(inner.left(), inner.top(), 46, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(count_));
    painter.setFont(textFont(12));
    painter.setPen(Colors::primary);
    painter.drawText(QRectF(inner.left() + 54, inner.top(), inner.width() - 80, inner.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (chevron_ && count_ > 0) {
        const QRectF box(inner.right() - 9, inner.center().y() - 4.5, 9, 9);
        painter.save();
        painter.translate(box.center());
        if (!open_) painter.rotate(layoutDirection() == Qt::RightToLeft ? 90 : -90);
        painter.translate(-box.center());
        kit::strokeGlyph(painter, kit::glyphDrawing(kit::Glyph::chevronDown), box, 2, Colors::secondary);
        painter.restore();
    }
}

QWidget* cautionNote(const QString& text, QWidget* parent) {
    return new kit::CautionNote(std::nullopt, kit::paragraphs(text), kit::CautionTone::caution, parent);
}

QWidget* listPanel(const QString& title, const std::vector<std::string>& lines, QWidget* parent) {
    auto* panel = new Boxed(7, Colors::white(0.09 * 0.35), Qt::transparent, QMargins(10, 10, 10, 10), parent);
    panel->setObjectName("listPanel");
    panel->body()->setSpacing(3);
    auto* header = row(8);
    header->addWidget(label(title, figuresFont(9, true, 0.8), Colors::secondary, true));
    header->addStretch(1);
    auto* copy = textAction(appText("Copy list"), textFont(10), Colors::primary, true, kit::Glyph::file);
    copy->setObjectName("copyList");
    QObject::connect(copy, &QAbstractButton::clicked, copy, [lines] {
        QString joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) joined += '\n';
            joined += qs(lines[i]);
        }
        QApplication::clipboard()->setText(joined);
    });
    header->addWidget(copy);
    panel->body()->addLayout(header);
    for (std::size_t i = 0; i < std::min(lines.size(), listRowCap); ++i)
        panel->body()->addWidget(new MiddleText(qs(lines[i]), figuresFont(10), Colors::secondary, panel));
    if (lines.size() > listRowCap)
        panel->body()->addWidget(label(appText("… and %lld more. Use “Copy list” for the full set.",
                                               {static_cast<std::int64_t>(lines.size() - listRowCap)}),
                                       textFont(10), Colors::amber));
    return panel;
}

QWidget* plainListPanel(const std::vector<std::string>& lines, QWidget* parent) {
    auto* panel = new Boxed(8, Colors::white(0.09 * 0.5), Qt::transparent, QMargins(10, 10, 10, 10), parent);
    panel->setObjectName("listPanel");
    panel->body()->setSpacing(3);
    for (std::size_t i = 0; i < std::min(lines.size(), listRowCap); ++i) {
        auto* line = label(qs(lines[i]), figuresFont(10), Colors::secondary);
        line->setLayoutDirection(Qt::LeftToRight);
        panel->body()->addWidget(line);
    }
    if (lines.size() > listRowCap)
        panel->body()->addWidget(label(appText("… and %lld more (this panel shows the first 300).",
                                               {static_cast<std::int64_t>(lines.size() - listRowCap)}),
                                       textFont(10), Colors::tertiary));
    return panel;
}

std::string shortDigest(const std::optional<std::string>& digest) {
    if (!digest || digest->empty()) return "\u2014";
    // Digests are ASCII (hex or base58), so characters are bytes.
    if (digest->size() > 16) return digest->substr(0, 16) + "\u2026";
    return *digest;
}

std::string grouped(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(EngineLocalization::appLanguage().locale(), status));
    if (U_FAILURE(status) || !format) return std::to_string(value);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace marlox::zidodev::verifyui
