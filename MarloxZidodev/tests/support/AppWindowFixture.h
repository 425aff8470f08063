#pragma once
// The whole window application over the test model: the model's folders, settings file, keyring
// and desktop are the fixture's; copies are held until cancelled; quitting is asked of the test
// (which records the question and keeps running). The desktop services (notifications, power
// locks, taskbar) are inert unless a test sets `desktopServices` before `start()`. Running copies
// are cancelled at the end.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "app/MarloxZidodevApp.h"

namespace marlox::test {

struct AppWindowTest : ::testing::Test, WindowFixture {
    std::unique_ptr<zidodev::MarloxZidodevApp> app;
    std::vector<QString> asked;
    zidodev::DesktopServices desktopServices;

    zidodev::MarloxZidodevApp& start() {
        defaults = std::make_unique<UserDefaults>(settingsFile());
        zidodev::AppModel::Services s;
        s.volumeSource = volumes;
        s.logsRoot = logsRoot();
        s.defaults = defaults.get();
        s.secrets = secrets;
        s.notificationsFile = dir / "notifications.json";
        s.desktop = desktop;
        s.usage = usage;
        s.watchMounts = false;
        s.copyRunner = std::make_shared<HeldRunner>();
        app = std::make_unique<zidodev::MarloxZidodevApp>(false, std::move(s), services(), desktopServices);
        app->askToQuit = [this](const zidodev::QuitQuestion& q) {
            asked.push_back(q.message);
            return false;
        };
        return *app;
    }
    ~AppWindowTest() override {
        if (app) {
            for (const auto& t : app->model().manager().transfers()) app->model().manager().cancel(t.id);
            waitUntil([&] {
                const auto& l = app->model().manager().transfers();
                return std::all_of(l.begin(), l.end(), [](const Transfer& t) { return t.state.isTerminal(); });
            });
        }
    }
};

}  // namespace marlox::test
