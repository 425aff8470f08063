#pragma once
// The frame every screenshot mode shares: the command line's size rules, the demo application
// model, the offscreen picture of a view or of a whole window, the window's right-to-left report,
// and the lines and exit statuses that end the mode. Waits run the event loop, never block it.
// Main thread, on the offscreen GUI application.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QColor>

#include "platform/UserDefaults.h"

class QWidget;

namespace marlox::zidodev {
class AppModel;
}

namespace marlox::kit::ShotWindow {

// A whole argument that reads as a decimal floating-point number ("1240", "1240.5", "1.2e3");
// blanks, units or anything else make it none.
std::optional<double> number(const std::string& text);

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
// Width from the argument after the output path, height from the one after that; each its
// default when missing or not a number.
Size positionalSize(const std::vector<std::string>& arguments, Size defaults);
// Width and height from the first two arguments after the output path that are numbers, wherever
// they stand among the state words; each its default when there are fewer.
Size numericSize(const std::vector<std::string>& arguments, Size defaults);
// The first argument after the output path that is not a number; none when there is none.
std::optional<std::string> firstWord(const std::vector<std::string>& arguments);
// What a shot's command line asks for: `<out> [width] [height] [state]`.
struct Request {
    std::string output;
    std::string state;
    double width = 0, height = 0;
    friend bool operator==(const Request&, const Request&) = default;
};
// None without arguments. The state is the first word after the output path, else
// `defaultState`; the size follows the positional rule with the state's own defaults.
std::optional<Request> parseRequest(const std::vector<std::string>& arguments, std::string_view defaultState,
                                    const std::function<Size(const std::string& state)>& defaults);

// Whether a picture of this size can be drawn: finite, at least 1 and at most 16384 points. A
// mode answers any other size with its usage line.
bool drawable(Size size);

// Runs the event loop for `milliseconds`, or until `done` holds when one is given.
void runFor(int milliseconds, const std::function<bool()>& done = {});

// The demo application model of a shot, its stores in a private folder (mode 0700) that goes
// when the model does. Its volume list has been filled once from the demo volumes.
class DemoModel {
public:
    DemoModel();
    ~DemoModel();
    DemoModel(const DemoModel&) = delete;
    DemoModel& operator=(const DemoModel&) = delete;
    zidodev::AppModel& model() { return *model_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<zidodev::AppModel> model_;
};
// Lists the model's volumes once and runs the event loop until the listing is applied (at most
// 0.8 s).
void listDemoVolumes(zidodev::AppModel& model);
// A demo model; with `listVolumes`, after its first volume listing has been applied (at most
// 0.8 s of the event loop).
std::unique_ptr<DemoModel> demoAppModel(bool listVolumes = true);

// Writes "<mode>: <message>" and a line feed to standard error; answers status 1.
int fail(std::string_view mode, const std::string& message);
// Writes "<mode>: usage: <usage>" and a line feed to standard error; answers status 2. `mode` is
// the flag without its dashes ("verify-shot"), `usage` the line after "usage: ".
int usageFailure(std::string_view mode, std::string_view usage);

// Lays out and shows `view` offscreen at the size given (rounded to whole points), in the
// interface language's direction and over `background` when one is given, and lets the work it
// started settle for `settleMs`.
void present(QWidget& view, Size size, int settleMs, std::optional<QColor> background = std::nullopt);
// Runs the event loop for `milliseconds` more, then lays the view out again.
void settle(QWidget& view, int milliseconds);
// Draws the presented view at device pixel ratio 1 and writes the PNG to `output` (an existing
// file is replaced, a missing folder is not made). Prints "<mode>: wrote <output> (W×H, PW×PH px)
// — <description>" (W and H cut to whole points) and answers 0, or fails with the reason and
// answers 1.
int writePicture(QWidget& view, std::string_view mode, const std::string& output, Size size,
                 const std::string& description, std::optional<QColor> background = std::nullopt);
// All three: fails at once for a size that cannot be drawn.
int renderView(QWidget& view, std::string_view mode, const std::string& output, Size size,
               const std::string& description, int settleMs, std::optional<QColor> background = std::nullopt);

// The window host: a titled, dark top-level window that never reaches a screen, holding `root`
// (which it takes) as its whole content at width × height points. Offscreen there is no
// window-manager frame, so the window is its content alone.
std::unique_ptr<QWidget> host(QWidget* root, Size size);

struct Picture {
    QByteArray png;
    int pixelWidth = 0, pixelHeight = 0;
    std::string failure;  // empty when the picture was taken
};
// Lays the hosted window out, lets it settle for `settleMs` and draws it at device pixel ratio 1.
Picture captureWindow(QWidget& window, int settleMs);
// Writes the picture to `output` (replaced whole, a missing folder not made); the error's text,
// or none.
std::optional<std::string> writeFile(const std::string& output, const QByteArray& bytes);
// "content drawn <direction> (app language <code>); AppKit's own direction <direction>, no window
// buttons", the platform's reading in the interface language's wording.
std::string directionReport(const QWidget& window);
// "<mode>: wrote <output> (W×H, PW×PH px) — <description>", W and H cut to whole points.
std::string successLine(std::string_view mode, const std::string& output, Size size, int pixelWidth, int pixelHeight,
                        const std::string& description);

}  // namespace marlox::kit::ShotWindow
