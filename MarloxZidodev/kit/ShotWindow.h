#pragma once
// The frame every screenshot mode shares: the command line's size rule, the offscreen picture of
// a view, and the lines and exit statuses that end the mode. Main thread, on the offscreen GUI
// application.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>

class QWidget;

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

// Whether a picture of this size can be drawn: finite, at least 1 and at most 16384 points.
bool drawable(Size size);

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

}  // namespace marlox::kit::ShotWindow
