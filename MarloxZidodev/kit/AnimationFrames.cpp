#include "kit/AnimationFrames.h"

#include <QEvent>
#include <QWidget>

#include "kit/Motion.h"

namespace marlox::kit {

AnimationFrames::AnimationFrames(QWidget* widget, int intervalMs) : QObject(widget), widget_(widget) {
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, widget_, qOverload<>(&QWidget::update));
    widget_->installEventFilter(this);
}

bool AnimationFrames::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Show && !reduceMotion()) timer_.start();
    if (watched == widget_ && event->type() == QEvent::Hide) timer_.stop();
    return QObject::eventFilter(watched, event);
}

}  // namespace marlox::kit
