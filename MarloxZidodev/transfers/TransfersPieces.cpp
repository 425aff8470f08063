#include "transfers/TransfersPieces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "kit/Notes.h"

namespace marlox::zidodev::transfersui {

// --- LineText ------------------------------------------------------------------------------------

LineText::LineText(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode elide, bool fixed,
                   QWidget* parent)
    : QWidget(parent), text_(text), color_(color), elide_(elide), fixed_(fixed) {
    setFont(font);
    setAccessibleName(text);
    setSizePolicy(fixed ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void LineText::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void LineText::setUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

QString LineText::shownText() const {
    const QFontMetricsF metrics(font());
    if (elide_ == Qt::ElideNone || metrics.horizontalAdvance(text_) <= width() + 0.5) return text_;
    return metrics.elidedText(text_, elide_, width());
}

QSize LineText::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
}

QSize LineText::minimumSizeHint() const {
    if (fixed_ || elide_ == Qt::ElideNone) return sizeHint();
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(std::min(metrics.horizontalAdvance(text_), metrics.horizontalAdvance("…")))),
            static_cast<int>(std::ceil(metrics.height()))};
}

void LineText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color_);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
               shownText());
}

// --- Tile ----------------------------------------------------------------------------------------

Tile::Tile(const kit::Surface& surface, QMargins padding, QBoxLayout::Direction direction, int spacing, QWidget* parent)
    : QWidget(parent), surface_(surface), body_(new QBoxLayout(direction, this)) {
    body_->setContentsMargins(padding);
    body_->setSpacing(spacing);
}

void Tile::setSurface(const kit::Surface& surface) {
    surface_ = surface;
    update();
}

void Tile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kit::paintSurface(p, QRectF(rect()), surface_);
}

// --- Track row -----------------------------------------------------------------------------------

std::vector<double> distributeTracks(const std::vector<double>& ideals, const std::vector<double>& tracks,
                                     double available, double spacing) {
    const std::size_t n = ideals.size();
    double total = 0, fixed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = i < tracks.size() ? tracks[i] : 0;
        total += w;
        if (w <= 0) fixed += ideals[i];
    }
    if (total <= 0) return ideals;
    const double rest = std::max(0.0, available - fixed - spacing * std::max<double>(0, static_cast<double>(n) - 1));
    std::vector<double> widths(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = i < tracks.size() ? tracks[i] : 0;
        widths[i] = w > 0 ? rest * w / total : ideals[i];
    }
    return widths;
}

namespace {

double idealWidth(QLayoutItem* item) {
    if (auto* w = item->widget()) {
        if (w->isHidden()) return 0;
        if (w->minimumWidth() == w->maximumWidth()) return w->minimumWidth();
        return std::max(w->sizeHint().width(), w->minimumWidth());
    }
    return item->sizeHint().width();
}

int heightAt(QLayoutItem* item, int width) {
    if (auto* w = item->widget(); w && w->isHidden()) return 0;
    if (item->hasHeightForWidth()) return item->heightForWidth(width);
    return item->sizeHint().height();
}

}  // namespace

TrackLayout::TrackLayout(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

TrackLayout::~TrackLayout() {
    for (auto& e : items_) delete e.item;
}

void TrackLayout::addWidget(QWidget* widget, double track) {
    addChildWidget(widget);
    items_.push_back({new QWidgetItem(widget), track});
    invalidate();
}

void TrackLayout::addItem(QLayoutItem* item) { items_.push_back({item, 0}); }

QLayoutItem* TrackLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* TrackLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    auto* item = items_[static_cast<std::size_t>(index)].item;
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<double> TrackLayout::ideals() const {
    std::vector<double> out;
    for (const auto& e : items_) out.push_back(idealWidth(e.item));
    return out;
}

std::vector<double> TrackLayout::tracks() const {
    std::vector<double> out;
    for (const auto& e : items_) out.push_back(e.track);
    return out;
}

std::vector<double> TrackLayout::widthsFor(double available) const {
    return distributeTracks(ideals(), tracks(), available, spacing_);
}

QSize TrackLayout::sizeHint() const {
    const auto id = ideals();
    const double gaps = spacing_ * std::max(0, count() - 1);
    const double width = std::accumulate(id.begin(), id.end(), 0.0) + gaps;
    return {static_cast<int>(std::ceil(std::max(0.0, width))), heightForWidth(static_cast<int>(std::ceil(width)))};
}

QSize TrackLayout::minimumSize() const {
    const auto id = ideals();
    const auto tr = tracks();
    double fixed = spacing_ * std::max(0, count() - 1);
    for (std::size_t i = 0; i < id.size(); ++i)
        if (tr[i] <= 0) fixed += id[i];
    return {static_cast<int>(std::ceil(fixed)), heightForWidth(static_cast<int>(std::ceil(fixed)))};
}

int TrackLayout::heightForWidth(int width) const {
    const auto widths = widthsFor(width);
    int height = 0;
    for (std::size_t i = 0; i < items_.size(); ++i)
        height = std::max(height, heightAt(items_[i].item, static_cast<int>(std::lround(widths[i]))));
    return height;
}

void TrackLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto widths = widthsFor(rect.width());
    double x = rect.x();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const int w = static_cast<int>(std::lround(widths[i]));
        const int h = std::min(rect.height(), heightAt(items_[i].item, w));
        items_[i].item->setGeometry(QRect(static_cast<int>(std::lround(x)), rect.y() + (rect.height() - h) / 2, w, h));
        x += widths[i] + spacing_;
    }
}

TrackRow::TrackRow(double spacing, QWidget* parent) : QWidget(parent), layout_(new TrackLayout(spacing, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// --- View that fits ------------------------------------------------------------------------------

FitsLayout::~FitsLayout() {
    for (auto* item : items_) delete item;
}

void FitsLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* FitsLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FitsLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    auto* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

namespace {
// The ideal size: the size hint, never below the minimum size.
QSize hintOf(QLayoutItem* item) {
    if (auto* w = item->widget()) return w->sizeHint().expandedTo(w->minimumSize()).expandedTo(QSize(0, 0));
    return item->sizeHint();
}
QSize minimumOf(QLayoutItem* item) {
    if (auto* w = item->widget()) return w->minimumSizeHint().expandedTo(w->minimumSize());
    return item->minimumSize();
}
int heightOf(QLayoutItem* item, int width) {
    if (auto* w = item->widget()) return w->hasHeightForWidth() ? w->heightForWidth(width) : hintOf(item).height();
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}
}  // namespace

int FitsLayout::pick(int width) const {
    for (int i = 0; i < count(); ++i)
        if (hintOf(items_[static_cast<std::size_t>(i)]).width() <= width) return i;
    return count() - 1;
}

QSize FitsLayout::sizeHint() const {
    if (items_.empty()) return {0, 0};
    const QSize hint = hintOf(items_.front());
    return {hint.width(), heightOf(items_.front(), hint.width())};
}

QSize FitsLayout::minimumSize() const {
    if (items_.empty()) return {0, 0};
    const QSize min = minimumOf(items_.back());
    return {min.width(), heightOf(items_.back(), min.width())};
}

int FitsLayout::heightForWidth(int width) const {
    if (items_.empty()) return 0;
    return heightOf(items_[static_cast<std::size_t>(pick(width))], width);
}

void FitsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int chosen = pick(rect.width());
    for (int i = 0; i < count(); ++i) {
        auto* item = items_[static_cast<std::size_t>(i)];
        auto* w = item->widget();
        if (!w) continue;
        if (i == chosen) {
            w->setGeometry(rect);
            if (w->isHidden()) w->show();
        } else if (!w->isHidden()) {
            w->hide();
        }
    }
}

ViewThatFits::ViewThatFits(QWidget* parent) : QWidget(parent), layout_(new FitsLayout(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget* ViewThatFits::variant(int index) const {
    auto* item = layout_->itemAt(index);
    return item ? item->widget() : nullptr;
}

int ViewThatFits::chosen() const { return layout_->pick(width()); }

// --- Symbols -------------------------------------------------------------------------------------

namespace {

struct SymbolDrawing {
    QPainterPath path;  // on a 24 × 24 grid
    bool filled = false;
};

QPainterPath arrowHead(QPointF tip, double angleDegrees, double length) {
    QPainterPath p;
    const double a = angleDegrees * M_PI / 180.0;
    const QPointF back(-std::cos(a) * length, -std::sin(a) * length);
    const double spread = 0.6;
    p.moveTo(tip + QPointF(back.x() * std::cos(spread) - back.y() * std::sin(spread),
                           back.x() * std::sin(spread) + back.y() * std::cos(spread)));
    p.lineTo(tip);
    p.lineTo(tip + QPointF(back.x() * std::cos(-spread) - back.y() * std::sin(-spread),
                           back.x() * std::sin(-spread) + back.y() * std::cos(-spread)));
    return p;
}

const std::map<std::string, SymbolDrawing, std::less<>>& symbolDrawings() {
    static const auto drawings = [] {
        std::map<std::string, SymbolDrawing, std::less<>> m;
        {
            QPainterPath p;
            p.addRoundedRect(QRectF(5, 5, 14, 14), 2.5, 2.5);
            m["stop.fill"] = {p, true};
        }
        {
            QPainterPath p;
            p.arcMoveTo(QRectF(4, 4, 16, 16), 60);
            p.arcTo(QRectF(4, 4, 16, 16), 60, 300);
            p.addPath(arrowHead(QPointF(16.2, 5.2), -20, 5));
            m["arrow.clockwise"] = {p, false};
        }
        {
            QPainterPath p;
            p.addEllipse(QRectF(4, 4, 11, 11));
            p.moveTo(13.2, 13.2);
            p.lineTo(20, 20);
            m["magnifyingglass"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(4, 12);
            p.lineTo(20, 12);
            p.addPath(arrowHead(QPointF(20, 12), 0, 7));
            m["arrow.right"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(5, 15.5);
            p.lineTo(12, 8.5);
            p.lineTo(19, 15.5);
            m["chevron.up"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(5, 8.5);
            p.lineTo(12, 15.5);
            p.lineTo(19, 8.5);
            m["chevron.down"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(12, 3);
            p.lineTo(22, 20.5);
            p.lineTo(2, 20.5);
            p.closeSubpath();
            p.moveTo(12, 9);
            p.lineTo(12, 14);
            p.moveTo(12, 17);
            p.lineTo(12, 17.6);
            m["exclamationmark.triangle"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(6, 3);
            p.lineTo(18, 3);
            p.moveTo(6, 21);
            p.lineTo(18, 21);
            p.moveTo(7, 3);
            p.cubicTo(7, 9, 12, 10, 12, 12);
            p.cubicTo(12, 14, 7, 15, 7, 21);
            p.moveTo(17, 3);
            p.cubicTo(17, 9, 12, 10, 12, 12);
            p.cubicTo(12, 14, 17, 15, 17, 21);
            m["hourglass"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(12, 21);
            p.lineTo(12, 11);
            p.lineTo(5, 4);
            p.moveTo(12, 11);
            p.lineTo(19, 4);
            p.addPath(arrowHead(QPointF(5, 4), -135, 5));
            p.addPath(arrowHead(QPointF(19, 4), -45, 5));
            m["arrow.triangle.branch"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(5, 21);
            p.lineTo(5, 16);
            p.lineTo(12, 9);
            p.lineTo(12, 3);
            p.moveTo(19, 21);
            p.lineTo(19, 16);
            p.lineTo(12, 9);
            p.addPath(arrowHead(QPointF(12, 3), -90, 5));
            m["arrow.triangle.merge"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(3, 6);
            p.lineTo(9, 6);
            p.lineTo(11, 8);
            p.lineTo(21, 8);
            p.lineTo(21, 19);
            p.lineTo(3, 19);
            p.closeSubpath();
            p.moveTo(12, 11);
            p.lineTo(12, 17);
            p.moveTo(9, 14);
            p.lineTo(15, 14);
            m["folder.badge.plus"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(12, 4);
            p.lineTo(20, 14);
            p.lineTo(4, 14);
            p.closeSubpath();
            p.addRect(QRectF(4, 17, 16, 3));
            m["eject.fill"] = {p, true};
        }
        {
            QPainterPath p;
            p.addRoundedRect(QRectF(2, 7, 20, 14), 3, 3);
            p.addRect(QRectF(8, 4, 8, 4));
            QPainterPath lens;
            lens.addEllipse(QPointF(12, 14), 4, 4);
            m["camera.fill"] = {p.subtracted(lens), true};
        }
        {
            QPainterPath p;
            p.moveTo(4, 20);
            p.lineTo(15, 9);
            p.moveTo(17, 3);
            p.lineTo(17, 7);
            p.moveTo(15, 5);
            p.lineTo(19, 5);
            p.moveTo(20, 10);
            p.lineTo(20, 13);
            p.moveTo(18.5, 11.5);
            p.lineTo(21.5, 11.5);
            m["wand.and.stars"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(12, 3);
            p.lineTo(20, 7);
            p.lineTo(12, 11);
            p.lineTo(4, 7);
            p.closeSubpath();
            p.moveTo(4, 11);
            p.lineTo(12, 15);
            p.lineTo(20, 11);
            p.moveTo(4, 15);
            p.lineTo(12, 19);
            p.lineTo(20, 15);
            m["square.stack.3d.up"] = {p, false};
        }
        {
            QPainterPath p;
            p.moveTo(5, 4);
            p.lineTo(5, 15);
            p.lineTo(19, 15);
            p.addPath(arrowHead(QPointF(19, 15), 0, 6));
            m["arrow.turn.down.right"] = {p, false};
        }
        return m;
    }();
    return drawings;
}

}  // namespace

SymbolIcon::SymbolIcon(std::string_view name, double size, const QColor& color, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), color_(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool SymbolIcon::knows(std::string_view name) { return symbolDrawings().count(name) > 0; }

void SymbolIcon::setSymbol(std::string_view name) {
    if (name == name_) return;
    name_ = std::string(name);
    update();
}

void SymbolIcon::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize SymbolIcon::sizeHint() const {
    // A symbol of the system font at this point size fills about its cap height and a bit.
    const int side = static_cast<int>(std::ceil(size_ * 1.15));
    return {side, side};
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    const auto it = symbolDrawings().find(name_);
    if (it == symbolDrawings().end()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double scale = side / 24.0;
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(scale, scale);
    if (layoutDirection() == Qt::RightToLeft && name_ == "arrow.turn.down.right") {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    if (it->second.filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
    } else {
        p.setPen(QPen(color_, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    p.drawPath(it->second.path);
}

// --- Buttons -------------------------------------------------------------------------------------

PlainButton::PlainButton(QWidget* content, QMargins padding, QWidget* parent)
    : QAbstractButton(parent), content_(content), padding_(padding) {
    content_->setParent(this);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize PlainButton::sizeHint() const {
    const QSize content = content_->sizeHint().expandedTo(content_->minimumSize()).expandedTo(QSize(0, 0));
    return content + QSize(padding_.left() + padding_.right(), padding_.top() + padding_.bottom());
}

void PlainButton::paintEvent(QPaintEvent*) {}

void PlainButton::resizeEvent(QResizeEvent*) { content_->setGeometry(rect().marginsRemoved(padding_)); }

PillButton::PillButton(const QString& text, const QFont& font, const QColor& color, const kit::Surface& surface,
                       double horizontalPadding, std::optional<double> height, double verticalPadding, QWidget* parent)
    : QAbstractButton(parent),
      font_(font),
      color_(color),
      surface_(surface),
      horizontalPadding_(horizontalPadding),
      verticalPadding_(verticalPadding),
      height_(height) {
    setText(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize PillButton::sizeHint() const {
    const QFontMetricsF m(font_);
    const double w = m.horizontalAdvance(text()) + 2 * horizontalPadding_;
    const double h = height_ ? *height_ : m.height() + 2 * verticalPadding_;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    kit::paintSurface(p, QRectF(rect()), surface_);
    p.setPen(color_);
    p.setFont(font_);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- Layout helpers ------------------------------------------------------------------------------

QHBoxLayout* hbox(int spacing, QWidget* owner) {
    auto* l = new QHBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout* vbox(int spacing, QWidget* owner) {
    auto* l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QWidget* boxWidget(QBoxLayout* layout, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setLayout(layout);
    return w;
}

namespace {
class Hairline : public QWidget {
public:
    Hairline(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), white(opacity_));
    }

private:
    double opacity_;
};
}  // namespace

QWidget* hairline(double opacity, QWidget* parent) { return new Hairline(opacity, parent); }

QScrollArea* darkScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(250, 250, 249, 0.18); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    return scroll;
}

QWidget* helperNote(const QString& text, int lines, QWidget* parent) {
    auto* note = new kit::HelperText(text, QWIDGETSIZE_MAX, parent);
    const int line = note->fontMetrics().height();
    note->setMinimumHeight(line);
    note->setMaximumHeight(static_cast<int>(std::ceil(lines * line + (lines - 1) * note->lineSpacing())));
    return note;
}

void clearLayout(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) delete w;
        if (auto* l = item->layout()) clearLayout(l);
        delete item;
    }
}

}  // namespace marlox::zidodev::transfersui
