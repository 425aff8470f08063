#include "window/Banners.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>
#include <optional>

#include "kit/BrandFonts.h"
#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/Theme.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

using kit::Theme::rgb;

namespace {

// A plain button: underlined text, or a glyph.
class PlainButton : public QAbstractButton {
public:
    PlainButton(const QString& title, const QFont& font, QWidget* parent) : QAbstractButton(parent), font_(font) {
        font_.setUnderline(true);
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
    }
    PlainButton(kit::Glyph glyph, const QString& help, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
        setToolTip(help);
        setAccessibleName(help);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        if (glyph_) return {11, 11};
        const QFontMetricsF m(font_);
        return {static_cast<int>(std::ceil(m.horizontalAdvance(text()))) + 1, static_cast<int>(std::ceil(m.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (glyph_) {
            kit::strokeGlyph(painter, kit::glyphDrawing(*glyph_), QRectF(rect()), 2.2, kit::Theme::inkFaint);
            return;
        }
        painter.setFont(font_);
        painter.setPen(kit::Theme::ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont font_;
    std::optional<kit::Glyph> glyph_;
};

QHBoxLayout* bannerRow(QWidget* banner) {
    auto* h = new QHBoxLayout(banner);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(10);
    return h;
}

}  // namespace

UpdateBanner::UpdateBanner(const UpdateService::Availability& release, bool downloadOnly, std::function<void()> act,
                           std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent) {
    setObjectName("updateBanner");
    auto* h = bannerRow(this);
    h->addWidget(new kit::GlyphIcon(kit::Glyph::dropArrow, 13, 1.8, kit::Theme::accent, std::nullopt, this));
    message_ = new kit::KitText(tx("Version %@ is available.", {release.version}), kit::monoFont(11, 0, kit::FontWeight::medium),
                                kit::Theme::ink, this);
    message_->setLines(kit::KitText::Lines::single);
    h->addWidget(message_);
    action_ = new PlainButton(downloadOnly ? tx("Download") : tx("Update"), kit::monoFont(11, 0, kit::FontWeight::medium), this);
    connect(action_, &QAbstractButton::clicked, this, std::move(act));
    h->addWidget(action_);
    h->addStretch(1);
    dismiss_ = new PlainButton(kit::Glyph::close, tx("Dismiss"), this);
    connect(dismiss_, &QAbstractButton::clicked, this, std::move(dismiss));
    h->addWidget(dismiss_);
}

void UpdateBanner::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), rgb(0xFAFAF9, 0.06)); }

SafeEraseBanner::SafeEraseBanner(std::function<void()> choose, std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
    setObjectName("safeEraseBanner");
    auto* h = bannerRow(this);
    h->addWidget(new kit::GlyphIcon(kit::Glyph::disk, 12, 1.8, kit::Theme::statusBlue, std::nullopt, this), 0, Qt::AlignVCenter);
    message_ = new kit::KitText(
        tx("Safe Erase has no watched backup folders yet, so it cannot unlock for any card. A card is only erasable once "
           "every file on it has been found in one of those folders. Add the drives your dailies land on."),
        kit::brandFont(kit::FontWeight::regular, 11), kit::Theme::ink, this);
    h->addWidget(message_, 1);
    QFont chooseFont = kit::brandFont(kit::FontWeight::semibold, 11);
    choose_ = new PlainButton(tx("Choose folders…"), chooseFont, this);
    connect(choose_, &QAbstractButton::clicked, this, std::move(choose));
    h->addWidget(choose_);
    close_ = new PlainButton(kit::Glyph::close, tx("Not now"), this);
    connect(close_, &QAbstractButton::clicked, this, std::move(close));
    h->addWidget(close_);
}

void SafeEraseBanner::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), rgb(0x3AA0FF, 0.08)); }

}  // namespace marlox::zidodev
