#include "settings/SettingsShotCLI.h"

#include <cmath>
#include <cstdio>

#include <QScrollArea>
#include <QScrollBar>

#include <fmt/format.h>

#include "base/AsciiText.h"
#include "kit/ShotWindow.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "platform/UserDefaults.h"
#include "settings/DemoSettingsHost.h"
#include "settings/SettingsTabs.h"

namespace marlox::zidodev {

namespace {

constexpr std::string_view kMode = "settings-shot";
constexpr int kSettleMs = 2000, kScrollSettleMs = 500;

// The view itself when it scrolls, else the first scroll area among its children, depth first.
QScrollArea* firstScrollView(QWidget* view) {
    if (auto* area = qobject_cast<QScrollArea*>(view)) return area;
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (QScrollArea* found = firstScrollView(widget)) return found;
    return nullptr;
}

}  // namespace

std::optional<SettingsShotRequest> parseSettingsShot(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    SettingsShotRequest request;
    request.output = arguments.front();
    std::vector<double> numbers;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (const auto n = kit::ShotWindow::number(arguments[i])) numbers.push_back(*n);
    const std::optional<std::string> tabArgument = kit::ShotWindow::firstWord(arguments);
    if (numbers.size() > 0) request.width = numbers[0];
    if (numbers.size() > 1) request.height = numbers[1];
    if (numbers.size() > 2 && numbers[2] > 0) request.scroll = numbers[2];
    if (tabArgument) {
        const auto colon = tabArgument->find(':');
        const std::string tab = tabArgument->substr(0, colon);
        const std::string variant = colon == std::string::npos ? std::string() : tabArgument->substr(colon + 1);
        if (!tab.empty()) request.tabName = tab;
        if (!variant.empty()) request.variant = variant;
        if (tab.empty() && !variant.empty()) {  // ":all" names a tab called "all"
            request.tabName = variant;
            request.variant = "default";
        }
    }
    return request;
}

std::string applySettingsShotVariant(const std::string& variant, Prefs& prefs) {
    const std::string word = AsciiText::lowercased(variant);
    if (word == "none") {
        prefs.update([](OrganizePrefs& p) { p.writeHashFile = p.writeClassicMHL = p.writeASCMHL = false; });
        return "paper trail ALL OFF (the no-manifest state)";
    }
    if (word == "all") {
        prefs.update([](OrganizePrefs& p) {
            p.writeHashFile = p.writeClassicMHL = p.writeASCMHL = p.alsoLegacyChecksum = true;
        });
        return "paper trail ALL ON, legacy companion on";
    }
    if (word == "xxh128") {
        prefs.update([](OrganizePrefs& p) {
            p.proAlgo = HashAlgorithm::xxh128;
            p.writeClassicMHL = true;
        });
        return "PRO algorithm xxHash128 (classic MHL unavailable)";
    }
    if (word == "frame") {
        prefs.update([](OrganizePrefs& p) {
            p.autoSourceMatch = true;
            p.autoSourcePatterns = "UNTITLED;ARRI UDF;A*_*;B*_*";
            p.offerSafeEraseAfterZidodev = true;
        });
        return "frame 12a's General state (auto-set sources and the erase offer both ON)";
    }
    return "fresh-install paper trail (hash file off, classic MHL off, ASC MHL on)";
}

std::string settingsShotTitle(const std::string& tabRaw, const std::string& caption, double scroll) {
    std::string title = "Settings \u25B8 " + tabRaw + ", " + caption;
    if (scroll > 0) title += fmt::format(", scrolled {} pt", std::llround(scroll));
    return title;
}

int runSettingsShot(const std::vector<std::string>& arguments) {
    const auto request = parseSettingsShot(arguments);
    if (!request) {
        std::string tabs;
        for (const auto tab : SettingsView::allTabs())
            tabs += (tabs.empty() ? "" : " | ") + std::string(SettingsView::rawValue(tab));
        const int status =
            kit::ShotWindow::usageFailure(kMode, "--settings-shot <out.png> [width] [height] [tab[:variant]]");
        std::fprintf(stderr,
                     "  tab:     %s\n"
                     "  variant: default | none | all | xxh128 | frame\n",
                     tabs.c_str());
        return status;
    }
    const auto tab = SettingsView::tabFromRaw(request->tabName);
    if (!tab) {
        std::fprintf(stderr, "settings-shot: unknown tab \u201C%s\u201D\n", request->tabName.c_str());
        return 2;
    }

    // The demo: the saved settings are read but never written back.
    Prefs prefs(true, UserDefaults::standard(), nullptr);
    DemoSettingsHost host(prefs);
    host.useSampleSelection();
    const std::string caption = applySettingsShotVariant(request->variant, prefs);

    // Whole points, so the line names the size drawn.
    const kit::ShotWindow::Size size{std::round(request->width), std::round(request->height)};
    if (!kit::ShotWindow::drawable(size)) return kit::ShotWindow::fail(kMode, "no bitmap for the view");
    // The stage under the sheet, extended under every edge.
    QWidget stage;
    SettingsView view(host, settingsBodies(), *tab, QSize(static_cast<int>(size.width), static_cast<int>(size.height)),
                      &stage);
    view.setGeometry(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
    kit::ShotWindow::present(stage, size, kSettleMs, kit::Theme::stage);
    if (request->scroll > 0) {
        if (QScrollArea* area = firstScrollView(&view)) {
            area->verticalScrollBar()->setValue(static_cast<int>(std::lround(request->scroll)));
            kit::ShotWindow::settle(stage, kScrollSettleMs);
        }
    }
    const std::string title = settingsShotTitle(std::string(SettingsView::rawValue(*tab)), caption, request->scroll);
    const int status = kit::ShotWindow::writePicture(stage, kMode, request->output, size, title, kit::Theme::stage);
    std::fflush(stdout);
    return status;
}

}  // namespace marlox::zidodev
