#pragma once
// The kit's buttons and switch, drawn entirely by the kit: the filled primary button, the quieter
// glass button, the painted text action (links and pills), and the two-state switch. They report
// through Qt's clicked/toggled signals. Main thread only.
#include <optional>

#include <QAbstractButton>
#include <QMarginsF>
#include <QVariantAnimation>

#include "kit/Glyphs.h"
#include "kit/Surfaces.h"

namespace marlox::kit {

// Measures and look of a text button. Defaults are the primary button's.
struct ButtonStyle {
    double height = 33;
    double fontSize = 14;
    double cornerRadius = 9;
    double horizontalPadding = 18;
};

// The shared behaviour of the two text buttons: width from the title, whole-button opacity for the
// disabled (0.45) and hovered states, no pressed or focus styling.
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    bool hovering() const { return hovering_; }
    double opacity() const;
    const ButtonStyle& style() const { return style_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    TextButton(const QString& title, const ButtonStyle& style, const QFont& font, const QColor& titleColor,
               QWidget* parent);
    virtual void paintSurface(QPainter& painter, const QRectF& rect) const = 0;
    virtual double hoverOpacity() const = 0;

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ButtonStyle style_;
    bool hovering_ = false;
};

class PrimaryButton : public TextButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& title, const ButtonStyle& style = {}, QWidget* parent = nullptr);

protected:
    void paintSurface(QPainter& painter, const QRectF& rect) const override;
    double hoverOpacity() const override { return 0.92; }
};

class GlassButton : public TextButton {
    Q_OBJECT
public:
    static constexpr ButtonStyle defaults{30, 12, 8, 16};
    explicit GlassButton(const QString& title, const ButtonStyle& style = defaults, QWidget* parent = nullptr);

protected:
    void paintSurface(QPainter& painter, const QRectF& rect) const override;
    double hoverOpacity() const override { return 0.85; }
};

// How big a TextAction's drawing is: as wide as the font's size and 5 points from the text (links
// and pills), or nine tenths of the line height and 6 points from the text, taking a whole line
// height of room (filled buttons).
enum class GlyphFit { fontSize, lineHeight };

// The look of a TextAction. The defaults are a bare link: no surface, no padding, text at the
// leading edge, full opacity under the pointer.
struct TextActionLook {
    Surface surface{};
    QMarginsF padding{};
    std::optional<double> height;  // fixed; else the text's line height and the padding
    bool centred = false;
    bool underline = false;
    std::optional<Glyph> glyph;  // before the text
    GlyphFit glyphFit = GlyphFit::fontSize;
    double hoverOpacity = 1;
};

// A text painted as a button in one font and colour, on an optional surface: the screens' links
// ("Start over", "Copy list") and pills ("Clear finished", "+ S3"). As wide as its content and
// padding; dimmed to 0.45 when disabled.
class TextAction : public QAbstractButton {
    Q_OBJECT
public:
    TextAction(const QString& text, const QFont& font, const QColor& color, const TextActionLook& look = {},
               QWidget* parent = nullptr);
    const QColor& color() const { return color_; }
    const TextActionLook& look() const { return look_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double glyphSide() const;
    double glyphGap() const { return look_.glyphFit == GlyphFit::lineHeight ? 6 : 5; }

    QFont font_;
    QColor color_;
    TextActionLook look_;
};

enum class RadedidOvivirRole { standard, destructive };

// The two-state switch: a 38 × 22 capsule whose knob sits at the leading end when off and the
// trailing end when on. Checkable: `toggled` reports the new state. Changes ease out over 0.25 s,
// or at once with reduced motion.
class RadedidOvivir : public QAbstractButton {
    Q_OBJECT
public:
    explicit RadedidOvivir(bool isOn = false, RadedidOvivirRole role = RadedidOvivirRole::standard,
                           QWidget* parent = nullptr);

    RadedidOvivirRole role() const { return role_; }
    QSize sizeHint() const override { return {38, 22}; }
    // Where the knob is now: 0 at the off end, 1 at the on end.
    double knobPosition() const { return position_; }
    QColor trackColor() const;
    QColor knobColor() const;
    QRectF knobRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    // Called for every change of state, a click's or the program's, even with signals blocked:
    // a screen that shows the model's state quietly still moves the knob and the spoken value.
    void checkStateSet() override;

private:
    void follow(bool on);
    void describe(bool on);

    RadedidOvivirRole role_;
    double position_;
    QVariantAnimation animation_;
};

}  // namespace marlox::kit
