#pragma once
// The small pieces the Verify · Seal · Compare screens are assembled from: text runs, the card,
// plain and filled text buttons, the platform symbols the screens name, detail rows, bucket rows, tinted boxes and the list panel. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QColor>
#include <QWidget>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/SymbolGlyphs.h"
#include "kit/TextBridge.h"
#include "kit/Theme.h"

namespace marlox::zidodev::verifyui {

namespace Colors {
using namespace kit::Theme;
inline constexpr QColor primary = ink;
inline constexpr QColor lightGrey = inkDim;
inline constexpr QColor secondary = inkMuted;
inline constexpr QColor tertiary = inkFaint;
inline constexpr QColor violet = accent;
inline constexpr QColor amber = tungsten;
inline constexpr QColor pass = statusGreen;
inline constexpr QColor fail = statusRed;
inline constexpr QColor sheetBackground = stage;
inline QColor white(double opacity) { return rgb(0xFAFAF9, opacity); }
}  // namespace Colors

using kit::qs;
QFont textFont(double size, kit::FontWeight weight = kit::FontWeight::regular);
QFont figuresFont(double size, bool medium = false, double trackingPoints = 0);

// A run of text; `single` keeps it to one line, cut in the middle when `middle` (else at the end).
kit::KitText* label(const QString& text, const QFont& font, const QColor& color, bool single = false,
                    QWidget* parent = nullptr);
// A path or list line: one line, cut in the middle, always left to right.
QWidget* pathLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// A vertical stack with no margins.
QVBoxLayout* column(QWidget* owner, int spacing);
// The same stack for a screen, the screen named `name` (the name tests find it by).
QVBoxLayout* namedColumn(QWidget* screen, const char* name, int spacing);
QHBoxLayout* row(int spacing);

// A rounded surface drawn behind its content, with its own padding.
class Boxed : public QWidget {
    Q_OBJECT
public:
    Boxed(double radius, QColor fill, QColor stroke, QMargins padding, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    const QColor& fill() const { return fill_; }
    void setLook(QColor fill, QColor stroke);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
    QColor fill_, stroke_;
    QVBoxLayout* body_;
};

// The card most screens sit in: 14 points of padding, radius 10, card fill and border.
Boxed* card(int spacing, QWidget* parent = nullptr);

// A tool result's verdict: the seal drawing (checked or crossed) and the title in green or red on a
// box tinted to match. `words`, under the title, takes the lines that explain it.
struct VerdictBox {
    Boxed* box;
    QVBoxLayout* words;
};
struct VerdictStyle {
    double symbolSize = 22, titleSize = 15;
    bool outlined = true;
};
VerdictBox verdictBox(bool passed, const QString& title, VerdictStyle style = {});
// A heading line: the drawing for `symbolName` (20 points) and the title beside it, taking the rest.
QHBoxLayout* symbolHeading(std::string_view symbolName, const QColor& tint, QWidget* title);

// A flat text button: the text in one font and colour, optionally underlined, with a drawing
// before it; a little lighter under the pointer.
kit::TextAction* textAction(const QString& text, const QFont& font, const QColor& color, bool underline = false,
                            std::optional<kit::Glyph> glyph = std::nullopt, QWidget* parent = nullptr);

// A text on a filled rounded rectangle (the start buttons and the folder buttons), a little
// lighter under the pointer, with a drawing before it as tall as its line.
kit::TextAction* filledAction(const QString& text, const QFont& font, const QColor& textColor, const QColor& fill,
                              QMargins padding, double radius, std::optional<kit::Glyph> glyph = std::nullopt,
                              QColor stroke = Qt::transparent, QWidget* parent = nullptr);

// A job's start button: white on violet, 13-point semibold.
kit::TextAction* startButton(const QString& text, bool enabled = true);

// The kit's drawing for a platform symbol the screens name ("checkmark.seal.fill" …), its lines
// heavier for a ".fill" name.
kit::SymbolIcon* symbol(std::string_view name, double size, const QColor& color, QWidget* parent = nullptr);
// A drawing and a wrapping text beside it, aligned at the top.
QWidget* symbolLabel(std::string_view symbolName, const QString& text, const QFont& font, const QColor& color,
                     QWidget* parent = nullptr);

// "Label  value": tertiary label at 11, the value at 11 in the figures font (mono) or the text
// font's medium weight, one line cut in the middle.
QWidget* detailRow(const QString& label, const QString& value, bool mono, QWidget* parent = nullptr);

// The button that opens a result list: count, title, chevron (only with a count).
class BucketRow : public QAbstractButton {
    Q_OBJECT
public:
    BucketRow(std::int64_t count, const QString& title, const QColor& tint, bool open, bool chevron = true,
              QWidget* parent = nullptr);
    std::int64_t count() const { return count_; }
    bool isOpen() const { return open_; }
    QColor countColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::int64_t count_;
    QColor tint_;
    bool open_;
    bool chevron_;
};

// A caution note for a text cut into its paragraphs.
QWidget* cautionNote(const QString& text, QWidget* parent = nullptr);

// The list panel with its header and "Copy list" (lines of manifest and compare results).
QWidget* listPanel(const QString& title, const std::vector<std::string>& lines, QWidget* parent = nullptr);
// The simpler panel of the fingerprint result: wrapping lines, no header.
QWidget* plainListPanel(const std::vector<std::string>& lines, QWidget* parent = nullptr);
inline constexpr std::size_t listRowCap = 300;

// A digest shortened for a list line: 16 characters and "…", "—" when absent or empty.
std::string shortDigest(const std::optional<std::string>& digest);
// A count with the locale's digit grouping.
std::string grouped(std::int64_t value);

}  // namespace marlox::zidodev::verifyui
