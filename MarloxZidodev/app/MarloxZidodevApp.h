#pragma once
// The window application: started by the dispatcher when no mode flag is given, it owns the
// application model, the tools' host, the main window with its content and guard, and runs the
// event loop until the user quits. Made on the main thread after the QApplication; lives until
// the event loop ends.
#include <QObject>

#include <memory>

#include "app/MainWindowGuard.h"
#include "app/QuitConfirmation.h"
#include "app/URLRouter.h"
#include "model/AppModel.h"
#include "window/WindowServices.h"

namespace marlox::zidodev {

class AppSettingsHost;
class AppToolHost;
class MenuCommands;
class ContentView;
class MainWindow;
class TerminationSignals;
class VerifyFlow;

class MarloxZidodevApp : public QObject {
    Q_OBJECT
public:
    // `demo` is true for a --demo launch. `services` fills what the model is built from (tests
    // hand in their own volumes and folders); the rest is live.
    explicit MarloxZidodevApp(bool demo, AppModel::Services services = {}, WindowServices window = WindowServices::live());
    ~MarloxZidodevApp() override;

    bool isDemo() const { return demo_; }
    AppModel& model() { return *model_; }
    AppToolHost& toolHost() { return *toolHost_; }
    AppSettingsHost& settingsHost() { return *settingsHost_; }
    MainWindow& mainWindow() { return *window_; }
    ContentView& content() { return *content_; }

    // Shows the main window and runs the event loop; answers the exit status.
    int run();
    // The one way out: running copies are cancelled and their records written, then the event
    // loop ends. Logout, SIGTERM, SIGINT and automation come here directly.
    void quit();
    // The window's Quit and close: asks first while work would be cut short.
    void requestQuit();
    // A marlox-offload:// link or a file, held until the window and the agreement allow it.
    void openLink(const std::string& link);
    URLRouter& router() { return router_; }
    MenuCommands& menus() { return *menus_; }
    // Answers the quit question (tests answer it themselves); true quits.
    std::function<bool(const QuitQuestion&)> askToQuit;

private:
    bool demo_;
    MainWindowGuard guard_;
    std::unique_ptr<AppToolHost> toolHost_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<VerifyFlow> verifyFlow_;
    std::unique_ptr<AppSettingsHost> settingsHost_;
    std::unique_ptr<MainWindow> window_;
    ContentView* content_ = nullptr;
    std::unique_ptr<TerminationSignals> signals_;
    URLRouter router_;
    MenuCommands* menus_ = nullptr;
    bool quitting_ = false;
};

}  // namespace marlox::zidodev
