#pragma once
// Opening the live dashboard in the browser without the bearer token on any command line: the
// page's address, token included, goes into a small forwarding page readable by this user only
// ($XDG_RUNTIME_DIR/marlox-zidodev/dashboard.html, 0600 in a 0700 folder), and the browser is
// handed that file's path. The file is replaced on every opening. Any thread; writes to the
// runtime folder (a memory file system), never to a disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace marlox::zidodev::DashboardLink {

inline constexpr std::string_view fileName = "dashboard.html";

// http://127.0.0.1:<port>/?token=<token, percent-encoded>
std::string address(std::uint16_t port, std::string_view token);
// A page that sends the browser on to the address at once (script, and a refresh without it).
// Characters that could end the script string or an attribute are percent-encoded first.
std::string forwardingPage(std::string_view address);

// The forwarding file written under `runtimeFolder`, or why it could not be.
using Written = std::variant<std::filesystem::path, std::string>;
Written writeForwardingFile(std::string_view address, const std::string& runtimeFolder);

// Hands a local file to the desktop's browser; false when that could not start.
using FileOpener = std::function<bool(const std::filesystem::path& file)>;
// xdg-open with the path as its one argument, started detached without a shell.
FileOpener desktopOpener();

// Writes the file under $XDG_RUNTIME_DIR and opens it; answers none, or the sentence saying why
// the dashboard could not be opened.
std::optional<std::string> open(std::string_view address, const FileOpener& opener);

}  // namespace marlox::zidodev::DashboardLink
