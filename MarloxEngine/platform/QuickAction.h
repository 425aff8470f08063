#pragma once
// The "Vudoduz with Marlox" quick action: a file-manager action that hands the
// selected folders or cards to the application as marlox-offload://setSource?paths=<JSON>.
//
// The bundle "Vudoduz with Marlox.workflow" keeps the documented macOS form (Contents/Info.plist
// and Contents/document.wflow, both fixed text) and carries the Linux action beside it:
//
//   <servicesDir>/Vudoduz with Marlox.workflow/Contents/Info.plist
//   <servicesDir>/Vudoduz with Marlox.workflow/Contents/document.wflow
//   <servicesDir>/Vudoduz with Marlox.workflow/Contents/vudoduz-with-marlox.sh       the script
//   <servicesDir>/Vudoduz with Marlox.workflow/Contents/vudoduz-with-marlox.desktop  the action
//   <servicesDir>/vudoduz-with-marlox.desktop -> Vudoduz with Marlox.workflow/Contents/...desktop
//
// The services folder defaults to $XDG_DATA_HOME/file-manager/actions (FreeDesktop
// file-manager actions, read by FileManager-Actions for Nautilus, Caja and Nemo). Those readers
// list only the files directly in that folder, hence the relative symbolic link; when the bundle
// is removed by hand the link dangles and the readers skip it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::QuickAction {

using Folder = std::optional<std::filesystem::path>;

// Menu title of the action and base name of the bundle (19 characters).
inline constexpr std::string_view serviceName = "Vudoduz with Marlox";
// The link scheme the action opens.
inline constexpr std::string_view urlScheme = "marlox-offload";

// Names of the Linux files in the bundle's Contents folder, and of the link beside the bundle.
inline constexpr std::string_view scriptFileName = "vudoduz-with-marlox.sh";
inline constexpr std::string_view actionFileName = "vudoduz-with-marlox.desktop";

// $XDG_DATA_HOME/file-manager/actions; $XDG_DATA_HOME is taken only when absolute, else
// ~/.local/share (home from $HOME, else the password database).
std::filesystem::path defaultServicesDir();
// The given folder (or the default) plus "Vudoduz with Marlox.workflow".
std::filesystem::path workflowURL(const Folder& in = std::nullopt);
// True when "Contents/Info.plist" exists inside the bundle; nothing is read.
bool isInstalled(const Folder& servicesDir = std::nullopt);

// Removes whatever is at the bundle location and at the link, creates the folders (parents
// included) and writes the four files and the link. Returns the bundle location.
// Throws std::filesystem::filesystem_error; no rollback.
std::filesystem::path install(const Folder& servicesDir = std::nullopt);
// Removes the bundle and the link when present; nothing present is not an error.
// Throws std::filesystem::filesystem_error.
void uninstall(const Folder& servicesDir = std::nullopt);

// Seconds the registry refresh may take before its process group is stopped.
inline constexpr double registryRefreshTimeoutSeconds = 30;

// Runs `update-desktop-database <$XDG_DATA_HOME/applications>` (found on PATH, through
// BoundedProcess, output to /dev/null) so the application's x-scheme-handler/marlox-offload
// registration is seen, and waits for it. Returns at once when the tool is not on PATH. Never fails.
void flushServicesCache();

// The full text of Contents/Info.plist and Contents/document.wflow (UTF-8, no final line feed).
std::string infoPlistXML();
std::string documentWflowXML();
// The shell script inside document.wflow before XML escaping (16 lines, no final line feed).
std::string workflowScript();

// The Linux script (POSIX sh, run with the selected paths as arguments) and the action file
// that runs it with /bin/sh on the selection (%F), pointing at `scriptPath`.
std::string linuxScript();
std::string linuxActionEntry(const std::filesystem::path& scriptPath);

// "marlox-offload://setSource?paths=" + percent-encoded compact JSON array of the paths
// ("/" written as "\/", as the platform JSON writer does). A path that is not valid UTF-8
// gives the link for "[]".
std::string sourceURLString(const std::vector<std::string>& paths);

// Percent-encodes every byte outside A-Z a-z 0-9 - _ . ~ as %XX (upper-case hex).
std::string percentEncode(std::string_view text);

}  // namespace marlox::QuickAction
