#include "app/MainWindow.h"

#include "app/MainWindowGuard.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "text/EngineText.h"

namespace marlox::zidodev {

MainWindow::MainWindow(MainWindowGuard& guard, Language interfaceLanguage, QWidget* parent)
    : QMainWindow(parent), guard_(guard), workArea_(new QWidget(this)) {
    setWindowTitle(QString::fromStdString(EngineText("Marlox Vudoduz", {}).app()));
    // The language is read when the window is built; a change takes effect at the next launch.
    setLayoutDirection(interfaceLanguage.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    workArea_->setObjectName("workArea");
    workArea_->setMinimumSize(MainWindowGuard::contentMinimumSize);
    setCentralWidget(workArea_);
    resize(defaultSize);
}

void MainWindow::setContent(QWidget* content) {
    auto* layout = workArea_->layout() ? workArea_->layout() : new QVBoxLayout(workArea_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    guard_.claim(this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeGuard_ && !closeGuard_()) return event->ignore();
    QMainWindow::closeEvent(event);
}

}  // namespace marlox::zidodev
