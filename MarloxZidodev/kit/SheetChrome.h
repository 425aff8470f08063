#pragma once
// What frames the application's content: the stage backdrop (stage colour with the grain over it,
// never taking a click), the dashed outline around drop areas, and the frame of a sheet drawn
// inside the window (scrim, rounded panel with header, content, optional sidebar and footer).
// Main thread only.
#include <functional>
#include <optional>

#include <QImage>
#include <QWidget>

namespace marlox::kit {

class KitText;
class SheetHeader;

class StageBackground : public QWidget {
    Q_OBJECT
public:
    explicit StageBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// `content` padded by `padding`, inside a dashed rounded outline kept within the frame.
class DashedPanel : public QWidget {
    Q_OBJECT
public:
    DashedPanel(double cornerRadius, double lineWidth, double padding, QWidget* content, QWidget* parent = nullptr);

    // The stroked outline's path (its centre line).
    QPainterPath outline() const;
    double lineWidth() const { return lineWidth_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double cornerRadius_, lineWidth_;
};

// Covers its parent (make it a child of the window's content; it follows the parent's size): a
// scrim that takes every click, and the sheet's panel centred over it. The panel has exactly `width` and
// `height` where given, else all the room on that axis. A null sidebar or footer is absent.
class SheetChrome : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        std::optional<QString> context;
        std::optional<double> width, height;
        std::optional<QString> footerNote;
        std::function<void()> onClose;
        // Without a height: as high as the panel's content at its width (at most the room),
        // following the content as it grows and shrinks, instead of all the room.
        bool fitsContentHeight = false;
    };

    SheetChrome(Options options, QWidget* content, QWidget* sidebar = nullptr, QWidget* footer = nullptr,
                QWidget* parent = nullptr);
    // The chrome as the whole of `owner`, a form sheet's view: it fills the owner and follows its size.
    static SheetChrome* filling(QWidget* owner, Options options, QWidget* content, QWidget* footer);

    QWidget* panel() const { return panel_; }
    SheetHeader* header() const { return header_; }
    KitText* footerNoteText() const { return footerNote_; }
    bool hasFooterBar() const { return footerBar_ != nullptr; }
    bool hasSidebar() const { return sidebar_ != nullptr; }
    QRect panelGeometry() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Options options_;
    QWidget* panel_;
    SheetHeader* header_;
    QWidget* sidebar_;
    QWidget* footerBar_ = nullptr;
    KitText* footerNote_ = nullptr;
    mutable QImage shadow_;  // the panel's blurred shadow, rebuilt when the panel's size changes
};

class GlassButton;
class PrimaryButton;

// A form sheet's footer: the glass cancel button and the primary action, 10 points apart.
struct FormFooter {
    QWidget* bar;
    GlassButton* cancel;
    PrimaryButton* confirm;
};
FormFooter formFooter(const QString& cancelTitle, const QString& confirmTitle);

}  // namespace marlox::kit
