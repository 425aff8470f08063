#include "app/MenuCommands.h"

#include <QMainWindow>
#include <QMenuBar>

#include "model/AppModel.h"
#include "window/ContentView.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

MenuCommands::MenuCommands(QMainWindow& window, AppModel& model, const ToolSheets& sheets, UpdateInstaller& installer,
                           std::function<void()> quit)
    : QObject(&window), model_(model), sheets_(sheets), installer_(installer) {
    auto* app = window.menuBar()->addMenu(tx("Marlox Vudoduz"));
    checkForUpdates_ = app->addAction(tx("Check for Updates…"));
    connect(checkForUpdates_, &QAction::triggered, this, [this] { model_.checkForUpdates(); });
    app->addSeparator();
    const auto& settingsEntry = toolEntry(AppModel::ActiveSheet::settings);
    settings_ = app->addAction(tx(settingsEntry.menuTitle));
    settings_->setShortcut(settingsEntry.shortcut);
    connect(settings_, &QAction::triggered, this, [this] { model_.openTool(AppModel::ActiveSheet::settings); });
    app->addSeparator();
    auto* quitAction = app->addAction(tx("Quit"));
    quitAction->setShortcut(QKeySequence::Quit);
    connect(quitAction, &QAction::triggered, this, std::move(quit));

    tools_ = window.menuBar()->addMenu(tx("Tools"));
    tools_->setToolTipsVisible(true);
    int index = 0;
    for (const auto sheet : menuTools()) {
        if (index++ == 5) tools_->addSeparator();
        const auto& entry = toolEntry(sheet);
        auto* action = tools_->addAction(tx(entry.menuTitle));
        action->setShortcut(entry.shortcut);
        connect(action, &QAction::triggered, this, [this, sheet] { model_.openTool(sheet); });
        toolActions_[sheet] = action;
    }
    tools_->addSeparator();
    clearSources_ = tools_->addAction(tx("Clear Sources"));
    clearSources_->setShortcut(QKeySequence("Ctrl+Shift+Backspace"));
    connect(clearSources_, &QAction::triggered, this, [this] { model_.clearSources(); });
    clearDestinations_ = tools_->addAction(tx("Clear Destinations"));
    clearDestinations_->setShortcut(QKeySequence("Ctrl+Alt+Backspace"));
    connect(clearDestinations_, &QAction::triggered, this, [this] { model_.clearDestinations(); });
    clearFinished_ = tools_->addAction(tx("Clear Finished Transfers"));
    clearFinished_->setShortcut(QKeySequence("Ctrl+K"));
    connect(clearFinished_, &QAction::triggered, this, [this] {
        if (auto refusal = model_.clearFinishedRefusal())
            return model_.notify(AppNotification::Kind::actionFailed, say("Nothing cleared"), *refusal);
        model_.clearFinishedTransfers();
    });
    connect(&model_, &AppModel::changed, this, &MenuCommands::refresh);
    connect(tools_, &QMenu::aboutToShow, this, &MenuCommands::refresh);
    connect(app, &QMenu::aboutToShow, this, &MenuCommands::refresh);
    refresh();
}

void MenuCommands::refresh() {
    auto enable = [this](AppModel::ActiveSheet sheet, QAction* action) {
        if (auto reason = notBuiltReason(sheets_, sheet)) {
            action->setEnabled(false);
            action->setToolTip(*reason);
            return;
        }
        const auto refusal = model_.toolOpenRefusal(sheet);
        action->setEnabled(!refusal);
        action->setToolTip(refusal ? QString::fromStdString(*refusal) : QString());
    };
    for (const auto& [sheet, action] : toolActions_) enable(sheet, action);
    enable(AppModel::ActiveSheet::settings, settings_);
    clearSources_->setEnabled(!model_.clearSourcesRefusal());
    clearDestinations_->setEnabled(!model_.clearDestinationsRefusal());
    clearFinished_->setEnabled(!model_.clearFinishedRefusal());
    checkForUpdates_->setText(model_.checkingForUpdates() ? tx("Checking for Updates…") : tx("Check for Updates…"));
    checkForUpdates_->setEnabled(!model_.checkingForUpdates() && !UpdateInstaller::isWorking(installer_.phase()) &&
                                 ContentView::agreementAccepted(model_.prefs().data()));
}

}  // namespace marlox::zidodev
