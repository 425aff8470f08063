#include "kit/SheetChrome.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/HairlineRule.h"
#include "kit/KitText.h"
#include "kit/StageGrain.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"

namespace marlox::kit {

namespace {

constexpr double kPanelRadius = 18;
constexpr double kShadowBlur = 40, kShadowOffset = 32, kShadowOpacity = 0.6;

// Clips the panel and everything in it to its rounded shape, anti-aliased, and lays the frame's
// own border over it.
class PanelClip : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull()) return;
        QImage clipped(source.size(), QImage::Format_ARGB32_Premultiplied);
        clipped.setDevicePixelRatio(source.devicePixelRatio());
        clipped.fill(Qt::transparent);
        const QRectF shape(QPointF(), source.deviceIndependentSize());
        {
            QPainter p(&clipped);
            p.drawPixmap(0, 0, source);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillPath(continuousRoundedRect(shape, kPanelRadius), Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintSurface(p, shape, {kPanelRadius, Qt::transparent, Theme::rgb(0xFAFAF9, 0.13), 1});
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, clipped);
        painter->restore();
    }
};

class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSurface(painter, rect(), {kPanelRadius, Theme::sheetFill});
    }
};

// A Gaussian-like blur of the alpha channel: three box passes each way.
QImage blurredAlpha(const QImage& mask, int radius) {
    QImage out = mask.convertToFormat(QImage::Format_Alpha8);
    const int w = out.width(), h = out.height();
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    const auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            const auto at = [&](int i) -> uchar& { return horizontal ? out.scanLine(l)[i] : out.scanLine(i)[l]; };
            for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = at(i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += i >= 0 && i < n ? line[static_cast<std::size_t>(i)] : 0;
            for (int i = 0; i < n; ++i) {
                at(i) = static_cast<uchar>(sum / (2 * radius + 1));
                const int add = i + radius + 1, drop = i - radius;
                if (add < n) sum += line[static_cast<std::size_t>(add)];
                if (drop >= 0) sum -= line[static_cast<std::size_t>(drop)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) pass(true), pass(false);
    return out;
}

}  // namespace

StageBackground::StageBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StageBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::stage);
    const QImage& grain = grainImage();
    if (grain.isNull()) return;
    painter.setOpacity(0.05);
    static const QPixmap tile = QPixmap::fromImage(grain);
    painter.drawTiledPixmap(rect(), tile);
}

DashedPanel::DashedPanel(double cornerRadius, double lineWidth, double padding, QWidget* content, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), lineWidth_(lineWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* box = new QVBoxLayout(this);
    const int p = static_cast<int>(std::lround(padding));
    box->setContentsMargins(p, p, p, p);
    if (content) box->addWidget(content);
}

QPainterPath DashedPanel::outline() const {
    const double half = lineWidth_ / 2;
    return continuousRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                                 std::max(0.0, cornerRadius_ - half));
}

void DashedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::dashStroke, lineWidth_, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dashes in line widths; the pattern is 3 points on, 3 off.
    pen.setDashPattern({3 / lineWidth_, 3 / lineWidth_});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawPath(outline());
}

SheetChrome::SheetChrome(Options options, QWidget* content, QWidget* sidebar, QWidget* footer, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), panel_(new Panel(this)), sidebar_(sidebar) {
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (sidebar_) {
        row->addWidget(sidebar_);
        row->addWidget(new HairlineRule(Qt::Vertical, panel_));
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    header_ = new SheetHeader(options_.title, options_.context, options_.onClose, false, panel_);
    column->addWidget(header_);
    // The content takes all the room the panel leaves; it lays its own items out from the top
    // leading corner.
    if (content) {
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(content, 1);
    } else {
        column->addStretch(1);
    }
    if (options_.footerNote || footer) {
        column->addWidget(new HairlineRule(Qt::Horizontal, panel_));
        footerBar_ = new QWidget(panel_);
        auto* bar = new QHBoxLayout(footerBar_);
        bar->setContentsMargins(22, 12, 22, 12);
        bar->setSpacing(10);
        if (options_.footerNote) {
            footerNote_ = new KitText(*options_.footerNote, monoFont(10, 0.14), Theme::inkGhost, footerBar_);
            footerNote_->setLines(KitText::Lines::single);
            bar->addWidget(footerNote_, 0, Qt::AlignVCenter);
        }
        bar->addStretch(1);
        bar->addSpacing(10);
        if (footer) bar->addWidget(footer, 0, Qt::AlignVCenter);
        column->addWidget(footerBar_);
    }
    row->addLayout(column, 1);
    panel_->setGraphicsEffect(new PanelClip(panel_));
    if (options_.fitsContentHeight && !options_.height) panel_->installEventFilter(this);
}

QRect SheetChrome::panelGeometry() const {
    const QSize room = size();
    const int w = options_.width ? static_cast<int>(std::lround(*options_.width)) : room.width();
    int h = options_.height ? static_cast<int>(std::lround(*options_.height)) : room.height();
    if (options_.fitsContentHeight && !options_.height) {
        const QLayout* column = panel_->layout();
        h = std::min(room.height(), column->hasHeightForWidth() ? column->totalHeightForWidth(w)
                                                                : column->totalSizeHint().height());
    }
    return {(room.width() - w) / 2, (room.height() - h) / 2, w, h};
}

void SheetChrome::resizeEvent(QResizeEvent*) { panel_->setGeometry(panelGeometry()); }

bool SheetChrome::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (watched == panel_ && event->type() == QEvent::LayoutRequest) {
        panel_->setGeometry(panelGeometry());
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void SheetChrome::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::scrim);
    // Drop shadow: black at 0.6, blurred over 40 points, 32 points down.
    const QRect panel = panelGeometry();
    const int margin = static_cast<int>(kShadowBlur);
    if (shadow_.isNull() || shadow_.size() != panel.size() + QSize(2 * margin, 2 * margin)) {
        QImage mask(panel.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.fillPath(continuousRoundedRect(QRectF(margin, margin, panel.width(), panel.height()), kPanelRadius),
                   Qt::black);
        m.end();
        // Three box passes of radius r approximate a Gaussian of deviation about r; a blur radius
        // of 40 spreads the shadow over about half that deviation.
        const QImage alpha = blurredAlpha(mask, static_cast<int>(kShadowBlur / 2 / 1.7));
        shadow_ = QImage(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        shadow_.fill(Qt::black);
        QPainter s(&shadow_);
        s.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        s.drawImage(0, 0, alpha);
    }
    painter.setOpacity(kShadowOpacity);
    painter.drawImage(panel.topLeft() + QPoint(-margin, -margin + static_cast<int>(kShadowOffset)), shadow_);
}

void SheetChrome::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SheetChrome::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void SheetChrome::wheelEvent(QWheelEvent* event) { event->accept(); }

SheetChrome* SheetChrome::filling(QWidget* owner, Options options, QWidget* content, QWidget* footer) {
    auto* chrome = new SheetChrome(std::move(options), content, nullptr, footer, owner);
    auto* cover = new QVBoxLayout(owner);
    cover->setContentsMargins(0, 0, 0, 0);
    cover->addWidget(chrome);
    return chrome;
}

FormFooter formFooter(const QString& cancelTitle, const QString& confirmTitle) {
    auto* bar = new QWidget;
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    auto* cancel = new GlassButton(cancelTitle, {30, 12, 8, 16}, bar);
    auto* confirm = new PrimaryButton(confirmTitle, {30, 12.5, 8, 18}, bar);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    return {bar, cancel, confirm};
}

}  // namespace marlox::kit
