#pragma once
// The overlay a drop target shows while a drag of files hovers over it: a tinted, dashed
// rounded box inset 8 points from the content's edges with a label pill in its centre. It lies
// over its content, follows the content's size and never takes a click. Main thread only.
#include <QWidget>

namespace marlox::kit {

class DropHighlight : public QWidget {
    Q_OBJECT
public:
    // Lays itself over `content`; hidden until made active.
    DropHighlight(const QString& label, double cornerRadius, QWidget* content);

    bool active() const { return isVisible(); }
    void setActive(bool active);
    const QString& label() const { return label_; }
    // The label pill's rectangle in the overlay's coordinates.
    QRectF pillRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString label_;
    double cornerRadius_;
};

}  // namespace marlox::kit
