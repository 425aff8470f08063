#pragma once
// The card look of panels and controls: a faint fill behind the content and a one-point hairline
// inside the edge drawn over it, both following a continuous rounded rectangle of the caller's
// radius. Adds no padding and clips nothing; the caller lays its content out inside. Main thread.
#include <QWidget>

namespace marlox::zidodev {

class CardBackground : public QWidget {
    Q_OBJECT
public:
    explicit CardBackground(double cornerRadius, QWidget* parent = nullptr);
    double cornerRadius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void childEvent(QChildEvent* event) override;

private:
    double radius_;
    QWidget* hairline_ = nullptr;
};

}  // namespace marlox::zidodev
