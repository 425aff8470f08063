#pragma once
// The small pieces every sheet and dialog shares: the busy spinner, the sheet header, the thin
// determinate bar, the kit's checkbox and the busy line. Main thread only.
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include "kit/Theme.h"

class QAbstractButton;
class QShortcut;

namespace marlox::kit {

class KitText;

// Three quarters of a circle turning clockwise once every 0.9 s, its angle read from the clock so
// that every spinner on screen turns in step; still at angle 0 with reduced motion.
class DialogSpinner : public QWidget {
    Q_OBJECT
public:
    DialogSpinner(double size, const QColor& tint, QWidget* parent = nullptr);

    double lineWidth() const;
    // Degrees clockwise at the current moment.
    double angle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    QColor tint_;
};

// A sheet's header bar: title, optional one-line context, the sheet's accessory at the right and,
// with an `onClose`, a close button that Escape also presses; a hairline under it.
class SheetHeader : public QWidget {
    Q_OBJECT
public:
    SheetHeader(const QString& title, const std::optional<QString>& context, QWidget* accessory,
                std::function<void()> onClose, QWidget* parent = nullptr);

    KitText* titleText() const { return title_; }
    KitText* contextText() const { return context_; }
    QAbstractButton* closeButton() const { return close_; }

private:
    friend class SheetChrome;
    // The header of a sheet frame: the same row, without the Escape shortcut.
    SheetHeader(const QString& title, const std::optional<QString>& context, std::function<void()> onClose,
                bool escapeCloses, QWidget* parent);

    KitText* title_;
    KitText* context_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

// A thin capsule bar filled to `fraction` of its width; any positive fraction shows at least
// 4 points. Reports "<p> percent" to accessibility.
class DeterminateBar : public QWidget {
    Q_OBJECT
public:
    DeterminateBar(double fraction, const QColor& tint, double height = 4, QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    // The filled width for `fraction` of a `track`-wide bar.
    static double fillWidth(double fraction, double track);
    // The whole percent reported for `fraction`.
    static long long percent(double fraction);
    double shownFillWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double fraction_;
    QColor tint_;
    double height_;
    double shownFill_ = 0;
    QVariantAnimation animation_;
};

// The kit's checkbox: a 15-point box and the caller's label in one clickable row. Checkable:
// `toggled` reports the new state.
class RevoradUvadovid : public QAbstractButton {
    Q_OBJECT
public:
    RevoradUvadovid(bool isOn, const QColor& tint, QWidget* label, QWidget* parent = nullptr);

    QRectF boxRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QColor tint_;
    QWidget* label_;
};

// A spinner and a status text.
class BusyLine : public QWidget {
    Q_OBJECT
public:
    BusyLine(const QString& text, double size = 12, QWidget* parent = nullptr);
    DialogSpinner* spinner() const { return spinner_; }
    KitText* text() const { return text_; }

private:
    DialogSpinner* spinner_;
    KitText* text_;
};

}  // namespace marlox::kit
