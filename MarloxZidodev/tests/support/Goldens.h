#pragma once
// Rendering widgets offscreen for tests and comparing images: grabs at a fixed size, colour checks
// on pixels, and PNG goldens in MarloxZidodev/tests/data/ compared with a tolerance. Set
// MARLOX_UPDATE_GOLDENS=1 to write the goldens afresh (then look at them before committing). A
// render that differs is kept under Testing/renders/ in the build folder, beside ctest's logs.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "kit/BrandFonts.h"

namespace marlox::test {

inline std::filesystem::path appTestData() { return MARLOX_APP_TEST_DATA; }
inline std::filesystem::path appTestRenders() { return MARLOX_APP_TEST_RENDERS; }

// The widget laid out at `size` (its size hint when empty) and painted into an image at device
// pixel ratio 1, over `background` when one is given. The image is not premultiplied, so pixel()
// gives the colour and its opacity.
inline QImage grabWidget(QWidget& widget, QSize size = {}, const QColor& background = Qt::transparent) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    if (widget.layout()) widget.layout()->activate();
    widget.resize(size.isEmpty() ? widget.sizeHint() : size);
    if (widget.layout()) widget.layout()->activate();
    QApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(background);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A whole page laid out at `width` and as tall as it asks to be there, over the sheet's colour made
// opaque: the page as a person scrolls through it, not only the part a sheet shows.
inline QImage grabPage(QWidget& page, int width) {
    const int height = page.heightForWidth(width);
    return grabWidget(page, {width, height > 0 ? height : page.sizeHint().height()}, QColor(0x15, 0x14, 0x1B));
}

// Whether two colours agree within `tolerance` on every channel (0 … 255).
inline bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// `over` composited onto an opaque `under`, as a screen shows it.
inline QColor composite(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(over.redF() * a + under.redF() * (1 - a)),
                            static_cast<float>(over.greenF() * a + under.greenF() * (1 - a)),
                            static_cast<float>(over.blueF() * a + under.blueF() * (1 - a)));
}

// The share of pixels (0 … 1) of two images of one size that differ by more than
// `channelTolerance` on a channel.
inline double differingShare(const QImage& a, const QImage& b, int channelTolerance = 24) {
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            if (!near(QColor::fromRgba(first.pixel(x, y)), QColor::fromRgba(second.pixel(x, y)), channelTolerance))
                ++differing;
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(first.width()) * first.height());
}

// Compares `image` with the golden `name` under tests/data/: same size, and at most `maxShare` of
// the pixels differ by more than `channelTolerance` on a channel. Goldens are set in the pinned
// faces: without them the comparison skips.
inline void expectMatchesGolden(const QImage& image, const std::string& name, double maxShare = 0.002,
                                int channelTolerance = 24) {
    if (!kit::pinnedFacesAvailable())
        GTEST_SKIP() << name << " is set in the pinned faces (Space Grotesk, IBM Plex Mono and fonts-dejavu-core), "
                     << "which are not all installed; scripts/test installs them";
    const auto path = appTestData() / name;
    const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
    if (const char* update = std::getenv("MARLOX_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(actual.save(QString::fromStdString(path.string()), "PNG"));
        return;
    }
    const QImage golden(QString::fromStdString(path.string()));
    ASSERT_FALSE(golden.isNull()) << "no golden at " << path << " (MARLOX_UPDATE_GOLDENS=1 writes it)";
    ASSERT_EQ(golden.size(), actual.size()) << name;
    const double share = differingShare(actual, golden, channelTolerance);
    if (share > maxShare) {
        const auto diffPath = appTestRenders() / name;
        std::filesystem::create_directories(diffPath.parent_path());
        actual.save(QString::fromStdString(diffPath.string()), "PNG");
        ADD_FAILURE() << name << ": " << share * 100 << "% of pixels differ (allowed " << maxShare * 100
                      << "%); this render is at " << diffPath;
    }
}

}  // namespace marlox::test
