#pragma once
// The window application: started by the dispatcher when no mode flag is given, it owns the
// main window and its guard and runs the event loop until the user quits. Made on the main
// thread after the QApplication; lives until the event loop ends.
#include <QObject>

#include <memory>

#include "app/MainWindowGuard.h"

namespace marlox::zidodev {

class MainWindow;
class TerminationSignals;

class MarloxZidodevApp : public QObject {
    Q_OBJECT
public:
    // `demo` is true for a --demo launch.
    explicit MarloxZidodevApp(bool demo);
    ~MarloxZidodevApp() override;

    bool isDemo() const { return demo_; }
    MainWindow& mainWindow() { return *window_; }

    // Shows the main window and runs the event loop; answers the exit status.
    int run();
    // The one way out: the window's Quit, logout, SIGTERM and SIGINT all come here.
    void quit();

private:
    bool demo_;
    MainWindowGuard guard_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<TerminationSignals> signals_;
};

}  // namespace marlox::zidodev
