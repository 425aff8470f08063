#include "app/AgreementShotCLI.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <unicode/locid.h>

#include "app/AgreementActions.h"
#include "kit/ShotWindow.h"
#include "model/AppModel.h"
#include "platform/UserDefaults.h"
#include "window/AgreementGateView.h"
#include "window/ContentView.h"

namespace marlox::zidodev::AgreementShotCLI {
namespace {

constexpr std::string_view mode = "agreement-shot";

// A private folder for the demo model's stores, removed when the shot ends.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "marlox-agreement-shot-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string layoutNote(const QWidget& view) {
    const auto direction = [](Qt::LayoutDirection d) { return d == Qt::RightToLeft ? "right-to-left" : "left-to-right"; };
    return fmt::format("content {}, system {}, no window buttons", direction(view.layoutDirection()),
                       direction(QGuiApplication::layoutDirection()));
}

}  // namespace

std::optional<Request> parse(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    Request request;
    request.output = arguments[0];
    int numbers = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (const auto number = kit::ShotWindow::number(arguments[i])) {
            if (numbers == 0) request.width = *number;
            if (numbers == 1) request.height = *number;
            ++numbers;
        } else if (arguments[i].starts_with("region=") && !request.region) {
            request.region = arguments[i].substr(7);
        }
    }
    return request;
}

std::string localeRegion() {
    const char* country = icu::Locale::getDefault().getCountry();
    return country && *country ? country : "nil";
}

int run(const std::vector<std::string>& arguments) {
    const auto request = parse(arguments);
    if (!request) return kit::ShotWindow::usageFailure(mode, usage);
    if (!kit::ShotWindow::drawable({request->width, request->height}))
        return kit::ShotWindow::fail(mode, "the width and height must be between 1 and 16384 points");
    AgreementGateView::regionOverride() = request->region;

    ScratchFolder scratch;
    if (scratch.path().empty()) return kit::ShotWindow::fail(mode, "no private folder for the demo model");
    UserDefaults defaults(scratch.path() / "defaults.json");
    AppModel::Services services;
    services.defaults = &defaults;
    services.logsRoot = scratch.path() / "logs";
    services.notificationsFile = scratch.path() / "notifications.json";
    services.watchMounts = false;
    AppModel model(std::move(services), true);
    model.prefs().update([](OrganizePrefs& p) {
        p.acceptedAgreementVersion.reset();
        p.acceptedAgreementDate.reset();
    });

    // A demo run has no telemetry client: only a region override can tick the switch.
    const bool ticked = agreementOptInDefault(nullptr, request->region);
    WindowServices window;
    window.optInDefault = [ticked] { return ticked; };
    ContentView view(model, std::move(window));
    const std::string description = fmt::format(
        "no acceptance record, through ContentView; region {}, crash and usage reports {}; drawn as the window's "
        "content alone: offscreen windows have no title bar, and the window buttons belong to the desktop's window "
        "manager, so none are drawn; {}",
        request->region.value_or(localeRegion()), ticked ? "ticked" : "unticked", layoutNote(view));
    return kit::ShotWindow::renderView(view, mode, request->output, {request->width, request->height}, description, 1500);
}

}  // namespace marlox::zidodev::AgreementShotCLI
