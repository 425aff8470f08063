#include "kit/ShotWindow.h"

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
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

#include <fmt/format.h>

#include "model/AppModel.h"
#include "model/ToolText.h"
#include "text/LocalizationTable.h"

namespace marlox::kit::ShotWindow {

std::optional<double> number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

Size positionalSize(const std::vector<std::string>& arguments, Size defaults) {
    Size size = defaults;
    if (arguments.size() > 1)
        if (const auto width = number(arguments[1])) size.width = *width;
    if (arguments.size() > 2)
        if (const auto height = number(arguments[2])) size.height = *height;
    return size;
}

Size numericSize(const std::vector<std::string>& arguments, Size defaults) {
    std::vector<double> numbers;
    for (std::size_t i = 1; i < arguments.size() && numbers.size() < 2; ++i)
        if (const auto value = number(arguments[i])) numbers.push_back(*value);
    return {numbers.size() > 0 ? numbers[0] : defaults.width, numbers.size() > 1 ? numbers[1] : defaults.height};
}

std::optional<std::string> firstWord(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (!number(arguments[i])) return arguments[i];
    return std::nullopt;
}

std::optional<Request> parseRequest(const std::vector<std::string>& arguments, std::string_view defaultState,
                                    const std::function<Size(const std::string& state)>& defaults) {
    if (arguments.empty()) return std::nullopt;
    Request request{arguments[0], firstWord(arguments).value_or(std::string(defaultState))};
    const Size size = positionalSize(arguments, defaults(request.state));
    request.width = size.width;
    request.height = size.height;
    return request;
}

bool drawable(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 && size.height >= 1 &&
           size.width <= 16384 && size.height <= 16384;
}

void runFor(int milliseconds, const std::function<bool()>& done) {
    if (done && done()) return;
    QEventLoop loop;
    QTimer deadline, poll;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (done) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        poll.start(10);
    }
    deadline.start(milliseconds);
    loop.exec();
}

DemoModel::DemoModel() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marlox-shot-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder_ = pattern;
    // Without a private folder the stores stay in memory: the defaults are never saved.
    defaults_ = folder_.empty() ? std::make_unique<UserDefaults>() : std::make_unique<UserDefaults>(folder_ / "defaults.json");
    zidodev::AppModel::Services services;
    services.defaults = defaults_.get();
    if (!folder_.empty()) {
        services.logsRoot = folder_ / "logs";
        services.notificationsFile = folder_ / "notifications.json";
    }
    services.watchMounts = false;
    model_ = std::make_unique<zidodev::AppModel>(std::move(services), true);
}

DemoModel::~DemoModel() {
    model_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void listDemoVolumes(zidodev::AppModel& model) {
    model.refreshVolumes();
    const auto generation = model.refreshGeneration();
    runFor(800, [&] { return model.appliedRefreshGeneration() >= generation; });
}

std::unique_ptr<DemoModel> demoAppModel(bool listVolumes) {
    auto demo = std::make_unique<DemoModel>();
    if (listVolumes) listDemoVolumes(demo->model());
    return demo;
}

int fail(std::string_view mode, const std::string& message) {
    std::fputs(fmt::format("{}: {}\n", mode, message).c_str(), stderr);
    return 1;
}

int usageFailure(std::string_view mode, std::string_view usage) {
    std::fputs(fmt::format("{}: usage: {}\n", mode, usage).c_str(), stderr);
    return 2;
}

void present(QWidget& view, Size size, int settleMs, std::optional<QColor> background) {
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setLayoutDirection(EngineLocalization::appLanguage().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    if (background) {
        view.setAutoFillBackground(true);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, *background);
        view.setPalette(palette);
    }
    view.resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
    view.show();
    settle(view, settleMs);
}

void settle(QWidget& view, int milliseconds) {
    runFor(milliseconds);
    if (view.layout()) view.layout()->activate();
    QApplication::processEvents();
}

int writePicture(QWidget& view, std::string_view mode, const std::string& output, Size size,
                 const std::string& description, std::optional<QColor> background) {
    QImage image(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return fail(mode, "no bitmap for the view");
    image.setDevicePixelRatio(1);
    // The view draws its children only, so the picture starts in the background's colour.
    image.fill(background.value_or(Qt::transparent));
    QPainter painter(&image);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();

    QSaveFile file(QString::fromStdString(output));
    if (!file.open(QIODevice::WriteOnly)) return fail(mode, file.errorString().toStdString());
    if (!image.save(&file, "PNG")) return fail(mode, "the view produced no image");
    if (!file.commit()) return fail(mode, file.errorString().toStdString());
    std::fputs((successLine(mode, output, size, image.width(), image.height(), description) + "\n").c_str(), stdout);
    return 0;
}

int renderView(QWidget& view, std::string_view mode, const std::string& output, Size size,
               const std::string& description, int settleMs, std::optional<QColor> background) {
    if (!drawable(size)) return fail(mode, "no bitmap for the view");
    present(view, size, settleMs, background);
    return writePicture(view, mode, output, size, description, background);
}

std::unique_ptr<QWidget> host(QWidget* root, Size size) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->setWindowTitle(QString::fromStdString(EngineText("Marlox Vudoduz", {}).app()));
    window->setLayoutDirection(EngineLocalization::appLanguage().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    root->setParent(window.get());
    layout->addWidget(root);
    // The content's own minimum and preferred sizes never resize the window.
    window->setFixedSize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
    window->show();
    return window;
}

Picture captureWindow(QWidget& window, int settleMs) {
    Picture picture;
    if (window.layout()) window.layout()->activate();
    settle(window, settleMs);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        picture.failure = "no bitmap for the window";
        return picture;
    }
    image.setDevicePixelRatio(1);
    image.fill(window.palette().color(QPalette::Window));
    QPainter painter(&image);
    window.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    QBuffer buffer(&picture.png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        picture.failure = "the window produced no image";
        return picture;
    }
    picture.pixelWidth = image.width();
    picture.pixelHeight = image.height();
    return picture;
}

std::optional<std::string> writeFile(const std::string& output, const QByteArray& bytes) {
    QSaveFile file(QString::fromStdString(output));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString().toStdString();
    return std::nullopt;
}

std::string directionReport(const QWidget& window) {
    const auto direction = [](bool rightToLeft) { return rightToLeft ? "right to left" : "left to right"; };
    const Language language = EngineLocalization::appLanguage();
    // Offscreen the window has no frame of the window manager, so no buttons are drawn.
    return fmt::format("content drawn {} (app language {}); {}, no window buttons",
                       direction(window.layoutDirection() == Qt::RightToLeft), language.lproj(),
                       zidodev::appString("AppKit's own direction %@",
                                          {std::string(direction(QGuiApplication::layoutDirection() == Qt::RightToLeft))}));
}

std::string successLine(std::string_view mode, const std::string& output, Size size, int pixelWidth, int pixelHeight,
                        const std::string& description) {
    return fmt::format("{}: wrote {} ({}×{}, {}×{} px) — {}", mode, output, static_cast<long long>(size.width),
                       static_cast<long long>(size.height), pixelWidth, pixelHeight, description);
}

}  // namespace marlox::kit::ShotWindow
