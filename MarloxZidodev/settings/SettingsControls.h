#pragma once
// The small controls every settings page, the preset editor and the template sheet are built
// from: the rail row's highlight, a vertical single-choice list, a labelled inline switch, text
// links, the delete glyph, the minus/plus stepper, the read-only monospaced value box and the
// two-click reset. They keep no settings: values come in from the caller and changes go out
// through signals. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "kit/Theme.h"

namespace marlox::kit {
class KitText;
class RadedidOvivir;
}  // namespace marlox::kit

namespace marlox::zidodev::settings {

// Opacity of a control that depends on a setting which is off.
inline constexpr double kDimmedOpacity = 0.45;

// Disables `widget` and draws it (children included) at `opacity`, or enables it at full strength.
void setDimmed(QWidget* widget, bool dimmed, double opacity = kDimmedOpacity);
// The opacity `widget` is drawn at by setDimmed (1 when it was never dimmed).
double drawnOpacity(const QWidget* widget);

// The background of one row of the settings tab rail.
class RailRowBackground : public QWidget {
    Q_OBJECT
public:
    explicit RailRowBackground(bool active, QWidget* parent = nullptr);
    bool active() const { return active_; }
    void setActive(bool active);
    bool hovering() const { return hovering_; }
    // The fill and inside line drawn now.
    QColor fillColor() const;
    QColor strokeColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool active_;
    bool hovering_ = false;
};

// Options stacked vertically, each a full-width row with a radio mark; a click writes its value
// (also when it is already selected) through `picked`.
class ChoiceList : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString label;
    };
    class Row;

    ChoiceList(std::vector<Option> options, const QVariant& selection, bool enabled = true, QWidget* parent = nullptr);

    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& value);
    void setListEnabled(bool enabled);
    const std::vector<Row*>& rows() const { return rows_; }

signals:
    void picked(const QVariant& value);

private:
    std::vector<Option> options_;
    std::vector<Row*> rows_;
    QVariant selection_;
};

class ChoiceList::Row : public QAbstractButton {
    Q_OBJECT
public:
    Row(const QString& label, bool selected, QWidget* parent);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    kit::KitText* label() const { return label_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void restyle();
    bool selected_;
    kit::KitText* label_;
};

// A grey label and the kit's switch, 9 points apart; `toggled` reports the new state.
class InlineToggle : public QWidget {
    Q_OBJECT
public:
    InlineToggle(const QString& label, bool isOn, bool enabled = true, QWidget* parent = nullptr);
    kit::RadedidOvivir* control() const { return switch_; }
    kit::KitText* label() const { return label_; }
    bool isOn() const;
    // Shows `on` without reporting it.
    void setOn(bool on);
    void setToggleEnabled(bool enabled);

signals:
    void toggled(bool on);

private:
    kit::KitText* label_;
    kit::RadedidOvivir* switch_;
};

// A text link in the brand face, underlined while enabled.
class SettingsLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    SettingsLinkButton(const QString& title, const QColor& tint, bool enabled = true, QWidget* parent = nullptr);
    const QColor& tint() const { return tint_; }
    bool hovering() const { return hovering_; }
    double opacity() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QColor tint_;
    bool hovering_ = false;
};

// The red close glyph in a 22-point square; `help` is its tooltip and accessibility label.
class DeleteButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DeleteButton(const QString& help, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// Minus and plus buttons that step a value inside a closed range. The stepper never keeps the
// value: `set` reports the wanted one and the caller hands the stored one back with setValue.
class CounterStepper : public QWidget {
    Q_OBJECT
public:
    CounterStepper(std::int64_t value, std::int64_t lower, std::int64_t upper, QWidget* parent = nullptr);
    std::int64_t value() const { return value_; }
    void setValue(std::int64_t value);
    QAbstractButton* minusButton() const { return minus_; }
    QAbstractButton* plusButton() const { return plus_; }

signals:
    void set(std::int64_t value);

private:
    void refresh();
    std::int64_t value_, lower_, upper_;
    QAbstractButton* minus_;
    QAbstractButton* plus_;
};

// Read-only monospaced text on field chrome, always left to right; with a line limit, text that
// does not fit loses its middle.
class MonoValueBox : public QWidget {
    Q_OBJECT
public:
    MonoValueBox(const QString& text, const QColor& tint, std::optional<int> lineLimit = std::nullopt,
                 QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QColor& tint() const { return tint_; }
    std::optional<int> lineLimit() const { return lineLimit_; }
    // The lines drawn at the box's present width.
    QStringList shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList linesFor(double textWidth) const;
    QString text_;
    QColor tint_;
    std::optional<int> lineLimit_;
};

// "Reset <tab>" that arms on a first click and runs `reset` on a second click. Each arming
// disarms by itself 5 seconds later unless confirmed first; a new arming gets its own full
// 5 seconds. The caller owns the armed state (it also disarms on a tab change) and tells the
// button through setArmed.
class ResetButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int armedMilliseconds = 5000;

    ResetButton(const QString& tab, bool armed, QWidget* parent = nullptr);
    const QString& tab() const { return tab_; }
    void setTab(const QString& tab);
    bool armed() const { return armed_; }
    // Shows the caller's state; a disarm stops the running arming timer.
    void setArmed(bool armed);
    // The face and tooltip for the present state.
    QString face() const;
    bool hovering() const { return hovering_; }
    // How long an arming lasts; 5 seconds unless a test shortens it.
    void setArmingInterval(int milliseconds) { disarm_.setInterval(milliseconds); }
    QSize sizeHint() const override;

signals:
    void armedChanged(bool armed);
    void reset();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void press();
    void describe();
    QString tab_;
    bool armed_;
    bool hovering_ = false;
    QTimer disarm_;
};

// The small info glyph beside a copy-mode choice; a click shows what each verification tier proves.
class VerificationInfoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit VerificationInfoButton(double size, QWidget* parent = nullptr);
    // One paragraph per tier, Fast, Source and Pro.
    static QString explanation();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

}  // namespace marlox::zidodev::settings
