#pragma once
// The window application: started by the dispatcher when no mode flag is given, it owns the
// application model, the tools' host, the main window with its content and guard, and runs the
// event loop until the user quits. Made on the main thread after the QApplication; lives until
// the event loop ends.
#include <QObject>

#include <memory>

#include "app/MainWindowGuard.h"
#include "app/QuitConfirmation.h"
#include "app/TransferMilestones.h"
#include "app/URLRouter.h"
#include "desktop/DesktopServices.h"
#include "model/AppModel.h"
#include "model/DemoOffloadLoop.h"
#include "window/WindowServices.h"

namespace marlox::zidodev {

class AppSettingsHost;
class AppToolHost;
class CrashReporter;
class FinderIntake;
class MenuCommands;
class ContentView;
class DockProgress;
class MainWindow;
class Notifier;
class RunHold;
class TerminationSignals;
class VerifyFlow;

// A file the file manager hands over: an absolute path or a file URL.
bool isOpenedFile(const std::string& argument);

class MarloxZidodevApp : public QObject {
    Q_OBJECT
public:
    // `demo` is true for a --demo launch. `services` fills what the model is built from (tests
    // hand in their own volumes and folders); the window's are live; the desktop's are inert
    // unless given (the launch hands in the live ones).
    explicit MarloxZidodevApp(bool demo, AppModel::Services services = {},
                              WindowServices window = WindowServices::live(), DesktopServices desktop = {});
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
    // A marlox-offload:// link or a file URL, held until the window and the agreement allow it.
    void openLink(const std::string& link);
    // Links and files handed over by a later launch: the window comes forward, then each goes
    // through the router in order.
    void openForwarded(const std::vector<std::string>& items);
    URLRouter& router() { return router_; }
    MenuCommands& menus() { return *menus_; }
    TransferMilestones& milestones() { return milestones_; }
    Notifier& notifier() { return *notifier_; }
    RunHold& runHold() { return *runHold_; }
    DockProgress& dockProgress() { return *dockProgress_; }
    CrashReporter& crashReporter() { return *crashReporter_; }
    FinderIntake& finderIntake() { return *finderIntake_; }
    // Answers the quit question (tests answer it themselves); true quits.
    std::function<bool(const QuitQuestion&)> askToQuit;

private:
    void startCrashReporting(UserDefaults& defaults);

    bool demo_;
    // Made before the model, whose desktop session posts and holds through them.
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<RunHold> runHold_;
    std::unique_ptr<DockProgress> dockProgress_;
    TransferMilestones milestones_;
    std::shared_ptr<Desktop> desktop_;
    MainWindowGuard guard_;
    std::unique_ptr<AppToolHost> toolHost_;
    std::shared_ptr<AfterOffload> afterOffload_;  // the model's; the quit question reads its busy tools
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<DemoOffloadLoop> demoLoop_;  // a --demo launch only
    std::unique_ptr<CrashReporter> crashReporter_;
    std::unique_ptr<VerifyFlow> verifyFlow_;
    std::unique_ptr<AppSettingsHost> settingsHost_;
    std::unique_ptr<FinderIntake> finderIntake_;
    std::unique_ptr<MainWindow> window_;
    ContentView* content_ = nullptr;
    std::unique_ptr<TerminationSignals> signals_;
    URLRouter router_;
    MenuCommands* menus_ = nullptr;
    bool quitting_ = false;
};

}  // namespace marlox::zidodev
