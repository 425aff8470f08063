#pragma once
// A settings store over a user-defaults file in a private folder, for screens that read and
// write the settings; and a wait for queued answers from workers.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "MemoryApiTokenKeyring.h"
#include "TempDir.h"
#include "model/Prefs.h"
#include "platform/UserDefaults.h"

namespace marlox::test {

struct PrefsTestbed {
    std::filesystem::path file() const { return temp.path() / "defaults.json"; }
    // The stored document's bytes as a second reader would see them; empty when none is stored.
    std::string storedDocument() const {
        const auto value = UserDefaults(file()).value(std::string(zidodev::OrganizePrefs::defaultsKey));
        return value && value->is_string() ? value->get<std::string>() : std::string();
    }

    TempDir temp;
    UserDefaults defaults{file()};
    MemoryApiTokenKeyring keyring;
    zidodev::Prefs prefs{false, defaults, &keyring};
};

// Runs the event loop until `done` holds; false when it still does not after a generous bound
// (a hung worker fails the test instead of hanging it).
inline bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace marlox::test
