#pragma once
// The menu bar: the application menu with "Check for Updates…", "Settings…" and Quit, and the Tools menu
// that opens every tool and clears sources, destinations and finished transfers. Items are
// enabled from the model's own refusal rules (re-read whenever the model changes) and every
// action goes through the model, which checks again. A tool this build cannot open is disabled
// with a tooltip that says so. Main thread only.
#include <functional>
#include <map>

#include <QObject>

#include "window/ToolCatalogue.h"
#include "window/UpdateInstaller.h"

class QAction;
class QMainWindow;
class QMenu;

namespace marlox::zidodev {

class AppModel;

class MenuCommands : public QObject {
    Q_OBJECT
public:
    MenuCommands(QMainWindow& window, AppModel& model, const ToolSheets& sheets, UpdateInstaller& installer,
                 std::function<void()> quit);

    QMenu* toolsMenu() const { return tools_; }
    QAction* toolAction(AppModel::ActiveSheet sheet) const { return toolActions_.at(sheet); }
    QAction* clearSources() const { return clearSources_; }
    QAction* clearDestinations() const { return clearDestinations_; }
    QAction* clearFinished() const { return clearFinished_; }
    QAction* checkForUpdates() const { return checkForUpdates_; }
    QAction* settings() const { return settings_; }

    // Titles and enabled states from the model now.
    void refresh();

private:
    AppModel& model_;
    const ToolSheets& sheets_;
    UpdateInstaller& installer_;
    QMenu* tools_;
    std::map<AppModel::ActiveSheet, QAction*> toolActions_;
    QAction* clearSources_;
    QAction* clearDestinations_;
    QAction* clearFinished_;
    QAction* checkForUpdates_;
    QAction* settings_;
};

}  // namespace marlox::zidodev
