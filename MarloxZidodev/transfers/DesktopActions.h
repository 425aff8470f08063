#pragma once
// What the transfer and disk screens ask of the desktop: show a folder in the file manager,
// open a path with its default application, and put text on the clipboard. The live desktop
// asks the file manager over D-Bus (org.freedesktop.FileManager1) and falls back on xdg-open,
// started from an argument vector without a shell. Tests use a recording fake.
// Main thread only.
#include <string>

namespace marlox::zidodev::transfersui {

class DesktopActions {
public:
    virtual ~DesktopActions() = default;
    // A file-manager window showing this folder.
    virtual void showFolder(const std::string& folder) = 0;
    // The file manager with this item selected in its folder.
    virtual void revealItem(const std::string& path) = 0;
    virtual void copyText(const std::string& text) = 0;

    static DesktopActions& live();
};

// The shell command that restarts a transfer through the application's link handler. Safe to
// paste into a shell whatever the id holds: characters other than letters, digits, "-", "_"
// and "." are percent-encoded, and the link is in double quotes.
std::string restartCommand(const std::string& transferId);

}  // namespace marlox::zidodev::transfersui
