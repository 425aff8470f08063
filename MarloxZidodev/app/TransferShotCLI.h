#pragma once
// `--transfer-shot <out.png> [width] [height]` followed by state words: the main window over the
// demo model, with cards picked and named, transfers queued, run or badged, the panel and the
// transfers list collapsing in either order or caught 100 ms into a collapse, the near-full
// study of the disk cards, or the three-card study of scripted outcomes. The copies are the demo's
// scripted runs; nothing of the user's is read or written. Main thread, on the GUI application.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/ShotWindow.h"

class QWidget;

namespace marlox::zidodev {
class AppModel;
}

namespace marlox::zidodev::TransferShotCLI {

inline constexpr std::string_view mode = "transfer-shot";
// The line after "transfer-shot: usage: ".
inline constexpr std::string_view usage = "--transfer-shot <out.png> [width] [height] [closed|multi|running]";

// The state words present, each matched whole and with its case anywhere after the flag (the
// output path and the two numbers included).
struct Words {
    bool closed = false, multi = false, running = false, reports = false, stacked = false, alt = false,
         longNames = false, cards = false, failed = false, nearfull = false, motion = false, reduce = false;
    friend bool operator==(const Words&, const Words&) = default;
};
Words words(const std::vector<std::string>& arguments);

// The main window's description: "<n> card(s) → <drives joined by +>, panel OPEN|CLOSED", then
// ", <n> queued" with running and ", <n> rows, badges a/b/…" with reports.
std::string mainDescription(AppModel& model, const Words& words);

// The cards study: three demo cards queued straight into the queue with scripted outcomes,
// settled, selected again and pictured with their verdicts. Answers the exit status.
int renderCards(AppModel& model, bool failed, const std::string& output, double width, double height);

// The main window's content over `model`, with the transfer and disk screens in their slots.
QWidget* mainWindowContent(AppModel& model);
// Writes the captured window and prints the success line with the window's direction report;
// answers the exit status.
int writeWindow(QWidget& window, const kit::ShotWindow::Picture& picture, const std::string& output,
                kit::ShotWindow::Size size, const std::string& description);

// Runs the mode; answers the exit status (0 written, 1 failed, 2 usage).
int run(const std::vector<std::string>& arguments);

}  // namespace marlox::zidodev::TransferShotCLI
