#pragma once
// Pieces the preset editor, the settings pages and the disk sheets share beyond the settings
// controls: a page that refreshes bound controls from the state it shows, the clear scroll area,
// a child kept covering its parent, a middle-elided monospaced line, a replaceable slot, the
// quiet showing of a switch or a pill row, and the menu button. Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

class QScrollArea;

namespace marlox::kit {
class PillPair;
class RadedidOvivir;
}  // namespace marlox::kit

namespace marlox::zidodev::settings {

// A widget that refreshes its controls from the state it shows: pages register one refresher
// per bound control and call refresh() whenever the settings or the model change.
class BoundPage : public QWidget {
    Q_OBJECT
public:
    explicit BoundPage(QWidget* parent = nullptr) : QWidget(parent) {}
    // Runs `refresher` now and on every refresh.
    void bind(std::function<void()> refresher);
    void refresh();

private:
    std::vector<std::function<void()>> refreshers_;
};

// A vertical scroll area without frame or background of its own around `content`.
QScrollArea* clearScrollArea(QWidget* content, QWidget* parent = nullptr);

// Keeps `widget` covering its parent as the parent is resized.
void coverParent(QWidget* widget);

// One line of text (values, paths), cut in the middle when it does not fit and laid out left to
// right in every interface language.
class MonoLine : public QWidget {
    Q_OBJECT
public:
    MonoLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
};
MonoLine* monoLine(const QString& text, double size, const QColor& color, QWidget* parent = nullptr);

// Holds one replaceable child: pages swap notes and lists in and out of a fixed place.
class Slot : public QWidget {
    Q_OBJECT
public:
    explicit Slot(QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    // Replaces the child (null empties the slot, which then takes no room).
    void setContent(QWidget* content);

private:
    QWidget* content_ = nullptr;
};

// A switch as the control of a settings row; `toggled` reports the person's flips only.
kit::RadedidOvivir* boundSwitch(QWidget* parent = nullptr, bool destructive = false);
// Shows a state on a switch or a pill row without reporting it as the person's choice.
void showSwitch(kit::RadedidOvivir* control, bool on);
void showPill(kit::PillPair* pills, const QVariant& value);

// A borderless menu button: its title (and, when asked, the chevron-down glyph) on a rounded
// surface; a click opens the menu of its options, and picking one reports its value. Options with
// an empty label are dividers.
class MenuButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Style {
        QFont font;
        QColor color;
        double height = 30;
        double horizontalPadding = 11;
        bool chevron = true;
        double cornerRadius = 8;
        QColor fill;
        QColor stroke = Qt::transparent;
    };
    struct Option {
        QVariant value;
        QString label;  // empty: a divider
        bool checked = false;
    };
    MenuButton(const QString& title, Style style, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setStyle(Style style);
    const Style& style() const { return style_; }
    void setOptions(std::vector<Option> options);
    const std::vector<Option>& options() const { return options_; }
    // Picks an option as the person would from the menu.
    void choose(const QVariant& value);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void chosen(const QVariant& value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void popUp();

    Style style_;
    std::vector<Option> options_;
};

}  // namespace marlox::zidodev::settings
