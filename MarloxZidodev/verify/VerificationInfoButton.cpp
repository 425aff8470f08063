#include "verify/VerificationInfoButton.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kit/DarkScroll.h"
#include "kit/Glyphs.h"
#include "kit/HairlineRule.h"
#include "kit/Surfaces.h"
#include "model/CopyMode.h"
#include "model/ToolText.h"
#include "text/LocalizationTable.h"
#include "text/UnicodeText.h"
#include "verify/ViewPieces.h"

namespace marlox::zidodev {

using namespace verifyui;

namespace {

constexpr double arrowHeight = 9;
constexpr double arrowWidth = 18;
constexpr double cornerRadius = 10;
constexpr double textLineSpacing = 4.95;
inline constexpr QColor popoverSurface = kit::Theme::sheetFill;

// A wrapping paragraph with the popover's extra line spacing.
kit::KitText* paragraph(const QString& text, const QColor& color, const char* name) {
    auto* run = label(text, textFont(11), color);
    run->setLineSpacing(textLineSpacing);
    run->setObjectName(name);
    return run;
}

QWidget* tierBlock(const VerificationTierText::Tier& tier, Language language) {
    auto* block = new QWidget;
    auto* stack = column(block, 3);
    auto* first = row(8);
    QFont nameFont = figuresFont(10);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, language.copyTracking(0.12, 10));
    auto* name = label(qs(UnicodeText::uppercased(tier.name, language.locale())), nameFont, Colors::primary, true);
    name->setObjectName("tierName");
    first->addWidget(name, 0, Qt::AlignVCenter);
    auto* badge = new Boxed(4, Colors::withOpacity(Colors::violet, 0.18), Qt::transparent, QMargins(6, 2, 6, 2));
    badge->setObjectName("tierEvidence");
    badge->body()->addWidget(label(qs(tier.evidence), figuresFont(9), Colors::accentSoft, true));
    first->addWidget(badge, 0, Qt::AlignVCenter);
    first->addStretch(1);
    stack->addLayout(first);
    stack->addWidget(paragraph(qs(tier.explanation), Colors::tertiary, "tierExplanation"));
    return block;
}

// The popover window: the panel on the surface, with an arrow on the top edge pointing at the
// button. Any dismissal (a click elsewhere, Escape, closing) tells the button.
class TierPopover : public QWidget {
public:
    TierPopover(VerificationInfoButton* button, std::function<void()> closed)
        : QWidget(button, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          button_(button), closed_(std::move(closed)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName("verificationTierPopover");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, static_cast<int>(arrowHeight), 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        panel_ = new VerificationTierPanel(VerificationTierText::current(), EngineLocalization::appLanguage());
        layout->addWidget(panel_);
    }

    // Below the button, centred on it and kept on its screen; the arrow points at its middle.
    void placeUnder(const QWidget& anchor) {
        adjustSize();
        const QPoint tip = anchor.mapToGlobal(QPoint(anchor.width() / 2, anchor.height()));
        int x = tip.x() - width() / 2;
        if (const QScreen* screen = anchor.screen()) {
            const QRect room = screen->availableGeometry();
            x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - width()));
        }
        const double edge = cornerRadius + arrowWidth / 2;
        arrowX_ = std::clamp(static_cast<double>(tip.x() - x), edge, std::max(edge, width() - edge));
        move(x, tip.y() + 2);
    }
    double arrowX() const { return arrowX_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(0.5, arrowHeight, -0.5, -0.5);
        QPainterPath shape = kit::continuousRoundedRect(body, cornerRadius);
        QPainterPath arrow;
        arrow.moveTo(arrowX_ - arrowWidth / 2, arrowHeight + 1);
        arrow.lineTo(arrowX_, 0.5);
        arrow.lineTo(arrowX_ + arrowWidth / 2, arrowHeight + 1);
        arrow.closeSubpath();
        shape = shape.united(arrow);
        painter.fillPath(shape, popoverSurface);
        painter.setPen(QPen(Colors::white(0.12), 1));
        painter.drawPath(shape);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A press on the button that opened it only closes it: the button must not reopen it.
        if (!rect().contains(event->position().toPoint()) && button_) {
            const QPoint onButton = button_->mapFromGlobal(event->globalPosition().toPoint());
            if (button_->rect().contains(onButton)) setAttribute(Qt::WA_NoMouseReplay);
        }
        QWidget::mousePressEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (auto closed = std::exchange(closed_, nullptr)) closed();
    }

private:
    QPointer<VerificationInfoButton> button_;
    std::function<void()> closed_;
    VerificationTierPanel* panel_;
    double arrowX_ = 0;
};

}  // namespace

VerificationTierText VerificationTierText::current() {
    VerificationTierText text{CopyMode::verificationOverview(), {}};
    for (const CopyMode mode : CopyMode::allCases())
        text.tiers.push_back({mode.displayName(), mode.shortEvidence(), mode.tooltip()});
    return text;
}

VerificationTierPanel::VerificationTierPanel(const VerificationTierText& text, Language language, QWidget* parent)
    : QWidget(parent) {
    setObjectName("verificationTiers");
    setLayoutDirection(language.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    setFixedWidth(contentWidth);
    auto* stack = column(this, 0);

    auto* header = row(8);
    header->setContentsMargins(16, 14, 16, 8);
    header->addWidget(new kit::GlyphIcon(kit::Glyph::verify, 14, 1.8, Colors::violet), 0, Qt::AlignVCenter);
    auto* title = label(appText("Verification"), textFont(13, kit::FontWeight::semibold), Colors::primary, true);
    title->setObjectName("title");
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    stack->addLayout(header);

    auto* overview = new QVBoxLayout;
    overview->setContentsMargins(16, 0, 16, 12);
    // The overview is already in the interface language; it is shown as it stands.
    overview->addWidget(paragraph(qs(text.overview), Colors::secondary, "overview"));
    stack->addLayout(overview);
    stack->addWidget(new kit::HairlineRule(Qt::Horizontal));

    auto* tiers = new QWidget;
    tiers->setObjectName("tiers");
    auto* blocks = column(tiers, 12);
    blocks->setContentsMargins(16, 16, 16, 16);
    for (const auto& tier : text.tiers) blocks->addWidget(tierBlock(tier, language));
    list_ = new QScrollArea;
    list_->setObjectName("tierList");
    list_->setWidget(tiers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    kit::styleDarkScroll(*list_);
    tiers->setAutoFillBackground(false);
    // The tiers wrap to the popover's width, leaving room for the scroll bar; the list is as tall
    // as they need, up to the cap, and scrolls past it.
    // (A wrapped text's least height is its height at its longest word, so the list is not left to
    // size the tiers itself.)
    const int tiersWidth = contentWidth - list_->verticalScrollBar()->sizeHint().width();
    const int tiersHeight = tiers->heightForWidth(tiersWidth);
    tiers->setFixedSize(tiersWidth, tiersHeight);
    list_->setFixedHeight(std::min(listMaxHeight, tiersHeight));
    stack->addWidget(list_);
}

VerificationInfoButton::VerificationInfoButton(double size, QWidget* parent) : QAbstractButton(parent) {
    glyph_ = new kit::GlyphIcon(kit::Glyph::info, size, 1.8, Colors::tertiary, std::nullopt, this);
    glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph_->move(0, 0);
    glyph_->resize(glyph_->sizeHint());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(appText("What each verification tier proves"));
    setToolTip(qs(CopyMode::verificationOverview()));
    connect(this, &QAbstractButton::clicked, this, [this] { setShowing(!showing_); });
}

VerificationInfoButton::~VerificationInfoButton() {
    // Closed while the button is still whole; its closing finds nothing left to tell.
    showing_ = false;
    delete popover_.data();
}

QSize VerificationInfoButton::sizeHint() const { return glyph_->sizeHint(); }

const QColor& VerificationInfoButton::glyphColor() const { return glyph_->color(); }

void VerificationInfoButton::setShowing(bool showing) {
    if (showing == showing_) return;
    showing_ = showing;
    glyph_->setColor(showing ? Colors::violet : Colors::tertiary);
    if (showing) {
        // Built afresh each time, so it always says what the tiers say now.
        auto* popover = new TierPopover(this, [guard = QPointer(this)] {
            if (guard) guard->popoverClosed();
        });
        popover->placeUnder(*this);
        popover_ = popover;
        popover->show();
    } else if (popover_) {
        popover_->close();
    }
    emit showingChanged(showing_);
}

void VerificationInfoButton::popoverClosed() {
    popover_ = nullptr;
    setShowing(false);
}

}  // namespace marlox::zidodev
