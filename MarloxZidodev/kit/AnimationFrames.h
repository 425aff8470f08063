#pragma once
// Redraws a widget on a fixed schedule while it is shown and motion is not reduced: the frame
// clock of the kit's moving pieces, whose phase comes from the clock, not from counted frames.
// Main thread only.
#include <QObject>
#include <QTimer>

class QWidget;

namespace marlox::kit {

class AnimationFrames : public QObject {
    Q_OBJECT
public:
    // At most one redraw of `widget` every `intervalMs`.
    AnimationFrames(QWidget* widget, int intervalMs);
    bool running() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    QTimer timer_;
};

}  // namespace marlox::kit
