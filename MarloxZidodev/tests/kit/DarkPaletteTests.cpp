#include "kit/DarkPalette.h"

#include <memory>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

#include "kit/Theme.h"
#include "tests/support/Goldens.h"

using namespace marlox;

namespace {

struct Lightness {
    double mean = 0;
    int brightest = 0;
};

Lightness lightnessOf(const QImage& image) {
    Lightness out;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int l = QColor::fromRgba(image.pixel(x, y)).lightness();
            sum += l;
            out.brightest = std::max(out.brightest, l);
        }
    out.mean = sum / std::max(1, image.width() * image.height());
    return out;
}

}  // namespace

// The widgets Qt draws itself take the application palette the program sets at start (the test
// environment sets it the same way): dark fills, light text, the accent for selection.
TEST(DarkPalette, QtsOwnWidgetsDrawDarkWithLightText) {
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette(), kit::darkPalette());

    QMenuBar bar;
    bar.addMenu("File");
    bar.addMenu("Tools");
    QMenu menu;
    menu.addAction("Copy restart command");
    menu.addSeparator();
    menu.addAction("Hide from Disk List");
    QScrollBar scroll(Qt::Vertical);
    scroll.setRange(0, 100);
    scroll.setPageStep(20);
    QMessageBox box(QMessageBox::Information, "Marlox Vudoduz", "The card was pulled out.", QMessageBox::Ok);
    box.setInformativeText("Put it back and restart the transfer.");

    const struct {
        QWidget* widget;
        QSize size;
        bool hasText;
    } cases[] = {{&bar, {300, 28}, true}, {&menu, {}, true}, {&scroll, {14, 200}, false}, {&box, {}, true}};
    for (const auto& c : cases) {
        const char* name = c.widget->metaObject()->className();
        const QPalette& p = c.widget->palette();
        for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            EXPECT_LT(p.color(role).lightness(), 60) << name << " role " << role;
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            EXPECT_GT(p.color(role).lightness(), 200) << name << " role " << role;
        EXPECT_EQ(p.color(QPalette::Highlight), kit::Theme::accent) << name;
        // As drawn with the window background a top-level gets: mostly dark, light text on it.
        test::grabWidget(*c.widget, c.size);
        const auto seen = lightnessOf(c.widget->grab().toImage());
        EXPECT_LT(seen.mean, 70) << name;
        if (c.hasText) EXPECT_GT(seen.brightest, 180) << name;
    }
}
