#include "transfers/TransfersPieces.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QFontMetricsF>
#include <QPainter>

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

int symbolSide(double pointSize) {
    // A symbol of the system font at this point size fills about its cap height and a bit.
    return static_cast<int>(std::ceil(pointSize * 1.15));
}

kit::SymbolIcon* symbolIcon(std::string_view name, double pointSize, const QColor& color, QWidget* parent) {
    return new kit::SymbolIcon(name, symbolSide(pointSize), 2.2, color, parent);
}

// --- Buttons -------------------------------------------------------------------------------------

PlainButton::PlainButton(QWidget* content, QMargins padding, QWidget* parent)
    : QAbstractButton(parent), content_(content), padding_(padding) {
    // Held by a layout, so a content that grows (a longer label) makes the button and its row grow.
    auto* l = hbox(0, this);
    l->setContentsMargins(padding_);
    l->addWidget(content_);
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
