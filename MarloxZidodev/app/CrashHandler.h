#pragma once
// The application's own fatal-signal handler. On SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it
// writes one crash report into the reports folder and lets the signal end the process as it
// would have. The report is the header line and JSON body that CrashReports reads: exception and
// signal, the crashed thread's return addresses as image and offset, the images they lie in (from
// /proc/self/maps) with their GNU build IDs, and the system. No symbols: resolving them is not
// safe inside a handler; the build IDs let them be resolved later.
//
// Inside the handler only async-signal-safe calls are made (openat, read, write, renameat, close,
// clock_gettime): every path and fixed text is prepared by `install`, the buffers are static, and
// nothing is allocated. The report is written under a working name and renamed when whole, so a
// half-written one is never read. Install once, on the main thread, before other threads start.
#include <cstddef>
#include <filesystem>

namespace marlox::zidodev::CrashHandler {

// $XDG_STATE_HOME/marlox-zidodev/crashes (default ~/.local/state/…).
std::filesystem::path reportsFolder();

// Makes the folder (mode 0700), keeps its newest `keep` reports (older ones and leftover
// working files go), prepares the report's fixed parts and installs the handler; false, with
// nothing installed, when the folder cannot be made or opened.
bool install(const std::filesystem::path& folder, std::size_t keep = 20);

}  // namespace marlox::zidodev::CrashHandler
