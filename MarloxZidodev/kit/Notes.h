#pragma once
// The kit's text pieces: the monospaced label, the small status chip, the caution note that
// carries warnings and refusals, the assurance note beside a glyph, the help paragraph, and the
// label-and-control line of the settings screens. Main thread only, apart from paragraphs().
#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/Theme.h"

class QBoxLayout;

namespace marlox::kit {

// A text cut at blank lines ("\n\n"), each piece trimmed, empty pieces dropped; never empty: the
// text itself, untrimmed, when nothing is left. Pure; any thread.
std::vector<QString> paragraphs(const QString& text);

// Mono face at `size`, letter-spaced by `tracking` ems, wrapping.
class MonoLabel : public KitText {
    Q_OBJECT
public:
    MonoLabel(const QString& text, double size, double tracking, const QColor& color, QWidget* parent = nullptr);
};

class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(const QString& text, const QColor& tint = Theme::inkMuted, const QColor& fill = Theme::hairlineSoft,
               double verticalPadding = 2, double horizontalPadding = 5, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const QColor& tint() const { return tint_; }
    const QColor& fill() const { return fill_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor tint_, fill_;
    double verticalPadding_, horizontalPadding_;
};

enum class CautionTone { caution, blocking };
QColor cautionColor(CautionTone tone);
// "CAUTION" or "BLOCKED", localised.
QString cautionLabel(CautionTone tone);

// A tinted box with the tone's chip, an optional title and the paragraphs of `texts`.
class CautionNote : public QWidget {
    Q_OBJECT
public:
    CautionNote(const std::optional<QString>& title, const std::vector<QString>& texts, CautionTone tone,
                QWidget* parent = nullptr);

    CautionTone tone() const { return tone_; }
    const std::vector<QString>& paragraphs() const { return paragraphs_; }
    StatusChip* chip() const { return chip_; }
    KitText* titleText() const { return title_; }
    const std::vector<KitText*>& paragraphTexts() const { return paragraphTexts_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CautionTone tone_;
    std::vector<QString> paragraphs_;
    StatusChip* chip_;
    KitText* title_ = nullptr;
    std::vector<KitText*> paragraphTexts_;
};

// A reassuring fact beside a glyph, on a box tinted with `tint`, at most `maxWidth` wide.
class AssuranceNote : public QWidget {
    Q_OBJECT
public:
    AssuranceNote(const QString& text, Glyph glyph, const QColor& tint, double maxWidth = 560,
                  QWidget* parent = nullptr);

    KitText* text() const { return text_; }
    GlyphIcon* icon() const { return icon_; }
    const QColor& tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor tint_;
    GlyphIcon* icon_;
    KitText* text_;
};

// The secondary help paragraph.
class HelperText : public KitText {
    Q_OBJECT
public:
    HelperText(const QString& text, double maxWidth = 560, QWidget* parent = nullptr);
};

// A settings line: the label and an optional accessory at the leading side, the control at the
// trailing edge.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& label, QWidget* control, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    KitText* label() const { return label_; }
    QWidget* control() const { return control_; }

private:
    KitText* label_;
    QWidget* control_;
};

// Brand face regular at 11 points with the notes' extra line spacing, wrapping.
KitText* bodyText(const QString& text, const QColor& color, QWidget* parent = nullptr);

}  // namespace marlox::kit
