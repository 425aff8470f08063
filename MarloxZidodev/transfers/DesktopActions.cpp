#include "transfers/DesktopActions.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QUrl>

#include <cctype>

#include <fmt/format.h>

#include "platform/BoundedProcess.h"

namespace marlox::zidodev::transfersui {

std::string restartCommand(const std::string& transferId) {
    std::string id;
    for (const unsigned char c : transferId) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') id += static_cast<char>(c);
        else id += fmt::format("%{:02X}", c);
    }
    return "xdg-open \"marlox-offload://restartTransfer?id=" + id + "\"";
}

namespace {

// FileManager1's methods take file URIs; a missing service or a refused call falls back on
// xdg-open of the folder.
bool askFileManager(const char* method, const std::string& path) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", method);
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
    // Bounded: a file manager that does not answer never holds the window.
    const auto reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void xdgOpen(const std::string& path) { BoundedProcess::openWithDesktop(path); }

class LiveDesktop final : public DesktopActions {
public:
    void showFolder(const std::string& folder) override {
        if (!askFileManager("ShowFolders", folder)) xdgOpen(folder);
    }
    void revealItem(const std::string& path) override {
        if (askFileManager("ShowItems", path)) return;
        const auto slash = path.find_last_of('/');
        xdgOpen(slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash));
    }
    void copyText(const std::string& text) override {
        if (auto* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(QString::fromStdString(text));
        }
    }
};

}  // namespace

DesktopActions& DesktopActions::live() {
    static LiveDesktop desktop;
    return desktop;
}

}  // namespace marlox::zidodev::transfersui
