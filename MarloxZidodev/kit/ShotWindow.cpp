#include "kit/ShotWindow.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

#include <fmt/format.h>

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
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 50);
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
    std::fputs(fmt::format("{}: wrote {} ({}×{}, {}×{} px) — {}\n", mode, output, static_cast<long long>(size.width),
                           static_cast<long long>(size.height), image.width(), image.height(), description)
                   .c_str(),
               stdout);
    return 0;
}

int renderView(QWidget& view, std::string_view mode, const std::string& output, Size size,
               const std::string& description, int settleMs, std::optional<QColor> background) {
    if (!drawable(size)) return fail(mode, "no bitmap for the view");
    present(view, size, settleMs, background);
    return writePicture(view, mode, output, size, description, background);
}

}  // namespace marlox::kit::ShotWindow
