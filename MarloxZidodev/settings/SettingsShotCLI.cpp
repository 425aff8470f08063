#include "settings/SettingsShotCLI.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <fmt/format.h>

#include "base/AsciiText.h"
#include "kit/SheetChrome.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "platform/UserDefaults.h"
#include "settings/DemoSettingsHost.h"
#include "settings/SettingsTabs.h"
#include "text/LocalizationTable.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev {

namespace {

constexpr int kSettleMs = 2000, kScrollSettleMs = 500;

std::optional<double> number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void settle(QWidget& view, int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    if (view.layout()) view.layout()->activate();
}

// The view itself when it scrolls, else the first scroll area among its children, depth first.
QScrollArea* firstScrollView(QWidget* view) {
    if (auto* area = qobject_cast<QScrollArea*>(view)) return area;
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (QScrollArea* found = firstScrollView(widget)) return found;
    return nullptr;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "settings-shot: %s\n", message.c_str());
    return 1;
}

// The stage under the sheet, extended under every edge.
class Stage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::Theme::stage); }
};

}  // namespace

std::optional<SettingsShotRequest> parseSettingsShot(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    SettingsShotRequest request;
    request.output = arguments.front();
    std::vector<double> numbers;
    std::optional<std::string> tabArgument;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (const auto n = number(arguments[i]))
            numbers.push_back(*n);
        else if (!tabArgument)
            tabArgument = arguments[i];
    }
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
        std::fprintf(stderr,
                     "usage: --settings-shot <out.png> [width] [height] [tab[:variant]]\n"
                     "  tab:     %s\n"
                     "  variant: default | none | all | xxh128 | frame\n",
                     tabs.c_str());
        return 2;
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

    const QSize size(static_cast<int>(std::lround(request->width)), static_cast<int>(std::lround(request->height)));
    Stage stage;
    stage.setAttribute(Qt::WA_DontShowOnScreen);
    stage.setLayoutDirection(EngineLocalization::appLanguage().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    SettingsView view(host, settingsBodies(), *tab, size, &stage);
    stage.resize(size);
    view.setGeometry(stage.rect());
    stage.show();
    settle(stage, kSettleMs);
    if (request->scroll > 0) {
        if (QScrollArea* area = firstScrollView(&view)) {
            area->verticalScrollBar()->setValue(static_cast<int>(std::lround(request->scroll)));
            settle(stage, kScrollSettleMs);
        }
    }

    QImage image(stage.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        std::fprintf(stderr, "settings-shot: no bitmap for the view\n");
        return 1;
    }
    image.setDevicePixelRatio(1);
    image.fill(kit::Theme::stage);
    {
        QPainter painter(&image);
        stage.render(&painter);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) {
        std::fprintf(stderr, "settings-shot: the view produced no image\n");
        return 1;
    }
    QSaveFile file(QString::fromStdString(request->output));
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return fail(file.errorString().toStdString());

    const std::string title = settingsShotTitle(std::string(SettingsView::rawValue(*tab)), caption, request->scroll);
    std::printf("settings-shot: wrote %s (%lld\u00D7%lld, %d\u00D7%d px) \u2014 %s\n", request->output.c_str(),
                std::llround(request->width), std::llround(request->height), image.width(), image.height(),
                title.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace marlox::zidodev
