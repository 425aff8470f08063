#include "app/MarloxZidodevApp.h"

#include <QApplication>

#include "app/MainWindow.h"
#include "app/TerminationSignals.h"
#include "text/LocalizationTable.h"

namespace marlox::zidodev {

MarloxZidodevApp::MarloxZidodevApp(bool demo)
    : demo_(demo),
      window_(std::make_unique<MainWindow>(guard_, EngineLocalization::appLanguage())),
      signals_(std::make_unique<TerminationSignals>([this] { quit(); })) {
    QApplication::setApplicationName("marlox-zidodev");
    QApplication::setApplicationDisplayName(window_->windowTitle());
    QApplication::setDesktopFileName("marlox-zidodev");
}

MarloxZidodevApp::~MarloxZidodevApp() = default;

int MarloxZidodevApp::run() {
    window_->show();
    return QApplication::exec();
}

void MarloxZidodevApp::quit() {
    // Nothing runs yet that must be stopped or recorded first.
    QApplication::closeAllWindows();
    QApplication::quit();
}

}  // namespace marlox::zidodev
