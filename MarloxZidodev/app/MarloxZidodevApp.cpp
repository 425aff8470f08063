#include "app/MarloxZidodevApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "app/AcceptanceRecord.h"
#include "app/AgreementActions.h"
#include "app/AppSettingsHost.h"
#include "app/AppToolHost.h"
#include "app/CrashReporter.h"
#include "app/DesktopSession.h"
#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "app/TerminationSignals.h"
#include "desktop/DockProgress.h"
#include "desktop/Notifier.h"
#include "desktop/RunHold.h"
#include "model/AppLanguageSettings.h"
#include "model/FinderIntake.h"
#include "model/HTTPAPIServer.h"
#include "model/ModelText.h"
#include "model/VerifyFlow.h"
#include "model/VerifyIntakeInbox.h"
#include "platform/EngineInfo.h"
#include "settings/SettingsTabs.h"
#include "settings/SettingsView.h"
#include "text/LocalizationTable.h"
#include "verify/DropIntake.h"
#include "verify/VerifyFolderView.h"
#include "window/AgreementGateView.h"
#include "window/ContentView.h"

namespace marlox::zidodev {

bool isOpenedFile(const std::string& argument) {
    return argument.starts_with("/") || argument.starts_with("file:");
}

MarloxZidodevApp::MarloxZidodevApp(bool demo, AppModel::Services services, WindowServices windowServices,
                                   DesktopServices desktop)
    : demo_(demo) {
    QApplication::setApplicationName("marlox-zidodev");
    QApplication::setDesktopFileName("marlox-zidodev");
    notifier_ = std::make_unique<Notifier>(std::move(desktop.notifications));
    // A shutdown announced while copies run takes the quit path without its question.
    runHold_ = std::make_unique<RunHold>(std::move(desktop.locks), [this] { quit(); });
    dockProgress_ = std::make_unique<DockProgress>(std::move(desktop.taskbar));
    if (!services.desktop) {
        DesktopSession::Hooks hooks;
        hooks.window = [this]() -> QWidget* { return window_.get(); };
        hooks.quit = [this] { quit(); };
        hooks.notify = [this](const std::string& title, const std::string& body) { notifier_->post(title, body); };
        hooks.holdRun = [this](bool active) { runHold_->update(active); };
        services.desktop = std::make_shared<DesktopSession>(std::move(hooks));
    }
    desktop_ = services.desktop;
    std::shared_ptr<ToolAwareAfterOffload> cardTools;
    if (!services.afterOffload) {
        ToolAwareAfterOffload::Hooks hooks;
        hooks.runningTools = [this] { return toolHost_ ? toolHost_->runningTools() : std::vector<std::string>{}; };
        hooks.notify = [this](const std::string& title, const std::string& body) {
            if (model_) model_->notify(AppNotification::Kind::info, title, body);
        };
        hooks.demo = demo;
        cardTools = std::make_shared<ToolAwareAfterOffload>(std::move(hooks));
        services.afterOffload = cardTools;
    }
    afterOffload_ = services.afterOffload;
    // The loopback API the Automation tab switches on.
    if (!services.apiServerFactory) services.apiServerFactory = httpAPIServerFactory();
    UserDefaults& defaults = services.defaults ? *services.defaults : UserDefaults::standard();
    model_ = std::make_unique<AppModel>(std::move(services), demo);
    // A demo launch offloads its sample cards again and again, so there is always work to watch.
    if (demo_) {
        demoLoop_ = std::make_unique<DemoOffloadLoop>(*model_);
        demoLoop_->start();
    }
    // Every tool run that starts or ends may start or end the run hold.
    if (cardTools && !demo) cardTools->toolActivity().setOnChange([this] { model_->refreshRunHold(); });
    startCrashReporting(defaults);
    windowServices.optInDefault = [this] {
        return agreementOptInDefault(crashReporter_->telemetry(), AgreementGateView::regionOverride());
    };
    windowServices.agreementAccepted = [this](bool send) { agreementAccepted(crashReporter_->telemetry(), *model_, send); };
    toolHost_ = std::make_unique<AppToolHost>(*model_);
    verifyFlow_ = std::make_unique<VerifyFlow>(*toolHost_);

    windowServices.sheets[AppModel::ActiveSheet::verifyFolder] = {
        [this](std::function<void()> close, QWidget* parent) -> QWidget* {
            auto* view = new VerifyFolderView(*verifyFlow_, *toolHost_, 660, {}, parent);
            view->setOnClose(std::move(close));
            return view;
        },
        VerifyFolderView::width, 660};
    AppSettingsHost::Panels panels;
    panels.openURL = [open = windowServices.openURL](const std::string& url) {
        if (open) open(url);
    };
    settingsHost_ = std::make_unique<AppSettingsHost>(*model_, AppLanguageSettings::shared(), *notifier_,
                                                      *crashReporter_, std::move(panels));
    // Built anew at each opening, on General.
    windowServices.sheets[AppModel::ActiveSheet::settings] = {
        [this](std::function<void()>, QWidget* parent) -> QWidget* {
            return new SettingsView(*settingsHost_, settingsBodies(), SettingsView::Tab::general, QSize(900, 640),
                                    parent);
        },
        900, 640};

    window_ = std::make_unique<MainWindow>(guard_, EngineLocalization::appLanguage());
    QApplication::setApplicationDisplayName(window_->windowTitle());
    toolHost_->setWindow(window_.get());
    settingsHost_->setWindow(window_.get());
    content_ = new ContentView(*model_, std::move(windowServices));
    window_->setContent(content_);
    window_->setCloseGuard([this] {
        if (quitting_) return true;
        requestQuit();
        return false;
    });
    FinderIntake::Hooks intake;
    intake.activate = [this] {
        window_->raise();
        window_->activateWindow();
    };
    intake.alert = [this](const FinderIntake::Alert& alert) {
        QMessageBox box(QMessageBox::Information, window_->windowTitle(), QString::fromStdString(alert.message),
                        QMessageBox::Ok, window_.get());
        box.setInformativeText(QString::fromStdString(alert.information));
        box.exec();
    };
    finderIntake_ = std::make_unique<FinderIntake>(*model_, *verifyFlow_, std::move(intake));
    menus_ = new MenuCommands(*window_, *model_, content_->services().sheets, *content_->services().installer,
                              [this] { requestQuit(); });
    askToQuit = [this](const QuitQuestion& q) {
        QMessageBox box(QMessageBox::Warning, window_->windowTitle(), q.message, QMessageBox::NoButton, window_.get());
        box.setInformativeText(q.information);
        auto* keep = box.addButton(q.keepRunning, QMessageBox::RejectRole);
        auto* leave = box.addButton(q.quitAnyway, QMessageBox::AcceptRole);
        box.setDefaultButton(keep);
        box.exec();
        return box.clickedButton() == leave;
    };

    // Links wait until the window exists and the agreement is accepted, then go in order.
    router_.setHandler([this](const std::string& link) {
        if (link.starts_with(EngineInfo::urlScheme) && link.size() > EngineInfo::urlScheme.size() &&
            link[EngineInfo::urlScheme.size()] == ':')
            model_->handleURL(link);
        else if (isOpenedFile(link))
            finderIntake_->openFromFinder(link);
    });
    router_.setOpen(ContentView::agreementAccepted(model_->prefs().data()));
    connect(content_, &ContentView::acceptanceChanged, this, [this](bool accepted) {
        router_.setOpen(accepted);
        router_.flush();
    });
    signals_ = std::make_unique<TerminationSignals>([this] { quit(); });

    // The Tools menu follows the queue's milestones; the taskbar its progress.
    milestones_.subscribe(*model_);
    connect(&milestones_, &TransferMilestones::signatureChanged, menus_, &MenuCommands::refresh);
    dockProgress_->attach(*model_);
}

void MarloxZidodevApp::startCrashReporting(UserDefaults& defaults) {
    // The telemetry module is not built: its inert stand-in sends nothing, so no pass runs yet.
    crashReporter_ = std::make_unique<CrashReporter>(demo_, defaults, std::make_shared<InertTelemetryClient>());
    if (demo_) return;
    const auto& prefs = model_->prefs().data();
    crashReporter_->runLaunchPass(std::chrono::seconds(20), prefs.sendCrashReports, demo_);
    crashReporter_->applyConsent(prefs.sendCrashReports);
    connect(qApp, &QCoreApplication::aboutToQuit, crashReporter_.get(), [this] { crashReporter_->handleAppWillTerminate(); });
    if (auto* client = crashReporter_->telemetry()) client->appDidLaunch();
    // An acceptance the settings hold without a record (an outbox removed, or from before records).
    if (prefs.acceptedAgreementVersion && prefs.acceptedAgreementDate)
        AcceptanceRecorder::shared().recordDeviceRecord(
            prefs.acceptedAgreementVersion,
            std::chrono::time_point_cast<std::chrono::milliseconds>(
                std::chrono::time_point_cast<std::chrono::system_clock::duration>(*prefs.acceptedAgreementDate)),
            false);
}

void MarloxZidodevApp::openLink(const std::string& link) {
    router_.open(link);
}

void MarloxZidodevApp::openForwarded(const std::vector<std::string>& items) {
    desktop_->activate();
    for (const auto& item : items) router_.open(item);
}

void MarloxZidodevApp::requestQuit() {
    std::vector<std::string> tools;
    for (const auto& name : afterOffload_->busyTools())
        if (const auto tool = ToolActivity::fromRawName(name)) tools.push_back(ToolActivity::title(*tool));
    const auto question = quitQuestion(*model_, tools);
    if (question && askToQuit && !askToQuit(*question)) return;
    quit();
}

MarloxZidodevApp::~MarloxZidodevApp() {
    // The window's content reads the model and the settings host: it goes first.
    window_.reset();
}

int MarloxZidodevApp::run() {
    window_->show();
    router_.flush();
    return QApplication::exec();
}

void MarloxZidodevApp::quit() {
    if (quitting_) return;
    quitting_ = true;
    // Cancelled copies remove their in-flight files and their records are written before the
    // process ends; a copy that does not stop in time is left to the process's end.
    auto& manager = model_->manager();
    for (const auto& t : manager.transfers())
        if (!t.state.isTerminal()) manager.cancel(t.id);
    QElapsedTimer waited;
    waited.start();
    auto unsettled = [&] {
        const auto& list = manager.transfers();
        return std::any_of(list.begin(), list.end(), [](const Transfer& t) { return !t.state.isTerminal(); });
    };
    while (unsettled() && waited.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QApplication::closeAllWindows();
    QApplication::quit();
}

}  // namespace marlox::zidodev
