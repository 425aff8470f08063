#pragma once
// Keeps the application to one main window: every main window gets the minimum sizes, and a
// second one is closed while the first is on screen or minimised, which comes to the front
// instead. Main thread only.
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace marlox::zidodev {

class MainWindowGuard {
public:
    // The smallest working area, and the smallest window around it (the header band included).
    static constexpr QSize contentMinimumSize{1240, 792};
    static constexpr QSize frameMinimumSize{1240, 820};

    // Called each time a main window is shown.
    void claim(QWidget* window);

    // The window that is the main window; null when none is, or when it was destroyed.
    QWidget* primaryWindow() const { return primary_; }

private:
    QPointer<QWidget> primary_;
};

}  // namespace marlox::zidodev
