#include "app/MainWindowGuard.h"

#include <QTimer>

namespace marlox::zidodev {

void MainWindowGuard::claim(QWidget* window) {
    // Linux window managers draw the title bar outside the widget, so the window's own minimum
    // is the frame size; the working area inside holds the content minimum. Qt has no window
    // tabbing on Linux to switch off.
    window->setMinimumSize(frameMinimumSize);
    QWidget* primary = primary_;
    if (primary && primary != window && (primary->isVisible() || primary->isMinimized())) {
        if (primary->isMinimized()) primary->setWindowState(primary->windowState() & ~Qt::WindowMinimized);
        primary->show();
        primary->raise();
        primary->activateWindow();
        // Closed on a later turn of the event loop, never inside its own show.
        QTimer::singleShot(0, window, &QWidget::close);
        return;
    }
    primary_ = window;
}

}  // namespace marlox::zidodev
