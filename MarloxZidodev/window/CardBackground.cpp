#include "window/CardBackground.h"

#include <QChildEvent>
#include <QPainter>

#include "kit/Surfaces.h"
#include "kit/Theme.h"

namespace marlox::zidodev {
namespace {

// The hairline lies above the content, so it is a child kept on top that takes no clicks.
class CardHairline : public QWidget {
public:
    CardHairline(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintSurface(painter, rect(), {radius_, Qt::transparent, kit::Theme::panelStroke, 1});
    }

private:
    double radius_;
};

}  // namespace

CardBackground::CardBackground(double cornerRadius, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius) {
    hairline_ = new CardHairline(cornerRadius, this);
}

void CardBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(painter, rect(), {radius_, kit::Theme::cardFill, Qt::transparent, 0});
}

void CardBackground::resizeEvent(QResizeEvent*) {
    hairline_->setGeometry(rect());
    hairline_->raise();
}

void CardBackground::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->added() && hairline_) hairline_->raise();
}

}  // namespace marlox::zidodev
