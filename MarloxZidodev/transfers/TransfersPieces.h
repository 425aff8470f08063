#pragma once
// The small pieces the transfer and disk screens are assembled from: one-line texts cut at the
// end or in the middle, painted surfaces with padding, the row that shares width by track
// values, the container that shows the first arrangement that fits, the symbols the screens
// name at their text sizes, and plain painted buttons. Main thread only, apart from
// the pure width distribution.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLayout>
#include <QWidget>

#include "kit/BrandFonts.h"
#include "kit/Surfaces.h"
#include "kit/SymbolGlyphs.h"
#include "kit/TextBridge.h"
#include "kit/Theme.h"

namespace marlox::zidodev::transfersui {

using kit::qs;
inline QColor white(double opacity) { return kit::Theme::rgb(0xFAFAF9, opacity); }

// One line of text in one font and colour. Its ideal width is the whole text; it may be
// squeezed (cut with "…" at the end or in the middle) unless `fixed`.
class LineText : public QWidget {
    Q_OBJECT
public:
    LineText(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode elide = Qt::ElideRight,
             bool fixed = false, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    void setUnderline(bool on);
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
    Qt::TextElideMode elide_;
    bool fixed_;
};

// A painted surface (fill and inner border) behind a padded box layout.
class Tile : public QWidget {
    Q_OBJECT
public:
    Tile(const kit::Surface& surface, QMargins padding, QBoxLayout::Direction direction, int spacing,
         QWidget* parent = nullptr);
    QBoxLayout* body() const { return body_; }
    const kit::Surface& surface() const { return surface_; }
    void setSurface(const kit::Surface& surface);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::Surface surface_;
    QBoxLayout* body_;
};

// Width shared along a row: children without a track value keep their ideal width, the others
// share what is left in proportion to their values (never below 0).
std::vector<double> distributeTracks(const std::vector<double>& ideals, const std::vector<double>& tracks,
                                     double available, double spacing);

// A row laid out by distributeTracks, each child centred vertically; as tall as its tallest
// child at its width.
class TrackLayout : public QLayout {
public:
    explicit TrackLayout(double spacing, QWidget* parent = nullptr);
    ~TrackLayout() override;
    void addWidget(QWidget* widget, double track = 0);
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    std::vector<double> widthsFor(double available) const;

private:
    struct Entry {
        QLayoutItem* item;
        double track;
    };
    std::vector<double> ideals() const;
    std::vector<double> tracks() const;
    double spacing_;
    std::vector<Entry> items_;
};

class TrackRow : public QWidget {
    Q_OBJECT
public:
    explicit TrackRow(double spacing, QWidget* parent = nullptr);
    void add(QWidget* widget, double track = 0) { layout_->addWidget(widget, track); }
    TrackLayout* trackLayout() const { return layout_; }

private:
    TrackLayout* layout_;
};

// Shows the first of its arrangements whose ideal width fits the width it is given (the last
// when none fits); the others are hidden but kept, so their state survives.
class FitsLayout : public QLayout {
public:
    explicit FitsLayout(QWidget* parent = nullptr) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~FitsLayout() override;
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    // The arrangement picked for `width`.
    int pick(int width) const;

private:
    std::vector<QLayoutItem*> items_;
};

class ViewThatFits : public QWidget {
    Q_OBJECT
public:
    explicit ViewThatFits(QWidget* parent = nullptr);
    void add(QWidget* variant) { layout_->addWidget(variant); }
    QWidget* variant(int index) const;
    int chosen() const;

private:
    FitsLayout* layout_;
};

// The kit's drawing for a platform symbol name ("stop.fill", "arrow.clockwise", …) as it would
// be set in the system font at `pointSize`.
kit::SymbolIcon* symbolIcon(std::string_view name, double pointSize, const QColor& color, QWidget* parent = nullptr);
// The side of that icon.
int symbolSide(double pointSize);

// A plain-style button showing one child widget; the whole rectangle is the hit area.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget* content, QMargins padding = {}, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* content_;
    QMargins padding_;
};

// A wrapping help note of at most `lines` lines that never asks for more room than one line as its
// minimum (a wrapping text would otherwise demand the height of one word per line).
QWidget* helperNote(const QString& text, int lines = 2, QWidget* parent = nullptr);

// Layout helpers without margins.
QHBoxLayout* hbox(int spacing, QWidget* owner = nullptr);
QVBoxLayout* vbox(int spacing, QWidget* owner = nullptr);
// A widget holding a box layout.
QWidget* boxWidget(QBoxLayout* layout, QWidget* parent = nullptr);
// A one-point line across in #FAFAF9 at `opacity`.
QWidget* hairline(double opacity = 0.08, QWidget* parent = nullptr);
// Removes every item of a layout and deletes its widgets.
void clearLayout(QLayout* layout);

}  // namespace marlox::zidodev::transfersui
