#pragma once
// `--agreement-shot <out.png> [width] [height] [region=XX]`: renders the first-run agreement
// screen offscreen, as the main window's content over a demo model, and writes it as PNG. The
// region decides the opt-in's starting position. Nothing of the user's settings, acceptance
// record or crash reports is read or written. Main thread, on the offscreen GUI application.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::zidodev::AgreementShotCLI {

inline constexpr std::string_view usage = "--agreement-shot <out.png> [width] [height] [region=XX]";

struct Request {
    std::string output;
    double width = 980, height = 640;
    std::optional<std::string> region;
    friend bool operator==(const Request&, const Request&) = default;
};
// None without arguments. Later arguments that read whole as numbers are the width, then the
// height; the first one beginning with "region=" is the region (any text, also empty).
std::optional<Request> parse(const std::vector<std::string>& arguments);

// The region of the current locale ("nil" when it has none).
std::string localeRegion();

// Runs the mode; answers the exit status (0 written, 1 failed, 2 usage).
int run(const std::vector<std::string>& arguments);

}  // namespace marlox::zidodev::AgreementShotCLI
