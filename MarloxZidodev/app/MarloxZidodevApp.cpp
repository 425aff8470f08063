#include "app/MarloxZidodevApp.h"

#include <QApplication>

#include "app/AppToolHost.h"
#include "app/DesktopSession.h"
#include "app/MainWindow.h"
#include "app/TerminationSignals.h"
#include "model/VerifyFlow.h"
#include "text/LocalizationTable.h"
#include "verify/VerifyFolderView.h"
#include "window/ContentView.h"

namespace marlox::zidodev {

MarloxZidodevApp::MarloxZidodevApp(bool demo, AppModel::Services services, WindowServices windowServices)
    : demo_(demo) {
    QApplication::setApplicationName("marlox-zidodev");
    QApplication::setDesktopFileName("marlox-zidodev");
    if (!services.desktop) {
        DesktopSession::Hooks hooks;
        hooks.window = [this]() -> QWidget* { return window_.get(); };
        hooks.quit = [this] { quit(); };
        services.desktop = std::make_shared<DesktopSession>(std::move(hooks));
    }
    if (!services.afterOffload)
        services.afterOffload = std::make_shared<ToolAwareAfterOffload>(
            [this] { return toolHost_ ? toolHost_->runningTools() : std::vector<std::string>{}; });
    model_ = std::make_unique<AppModel>(std::move(services), demo);
    toolHost_ = std::make_unique<AppToolHost>(*model_);
    verifyFlow_ = std::make_unique<VerifyFlow>(*toolHost_);

    windowServices.sheets[AppModel::ActiveSheet::verifyFolder] = {
        [this](std::function<void()> close, QWidget* parent) -> QWidget* {
            auto* view = new VerifyFolderView(*verifyFlow_, *toolHost_, 660, {}, parent);
            view->setOnClose(std::move(close));
            return view;
        },
        VerifyFolderView::width, 660};

    window_ = std::make_unique<MainWindow>(guard_, EngineLocalization::appLanguage());
    QApplication::setApplicationDisplayName(window_->windowTitle());
    toolHost_->setWindow(window_.get());
    content_ = new ContentView(*model_, std::move(windowServices));
    window_->setContent(content_);
    signals_ = std::make_unique<TerminationSignals>([this] { quit(); });
}

MarloxZidodevApp::~MarloxZidodevApp() {
    // The window's content reads the model: it goes first.
    window_.reset();
}

int MarloxZidodevApp::run() {
    window_->show();
    return QApplication::exec();
}

void MarloxZidodevApp::quit() {
    QApplication::closeAllWindows();
    QApplication::quit();
}

}  // namespace marlox::zidodev
