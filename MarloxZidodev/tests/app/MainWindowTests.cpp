#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/MainWindowGuard.h"

namespace marlox::zidodev {
namespace {

class MainWindowTest : public testing::Test {
protected:
    static void settle() { QCoreApplication::processEvents(); }
    MainWindowGuard guard;
};

TEST_F(MainWindowTest, OpensTitledAtItsDefaultSizeAndKeepsItsMinimum) {
    MainWindow window(guard, Language::en);
    window.show();
    settle();
    EXPECT_EQ(window.windowTitle(), "Marlox Vudoduz");
    EXPECT_EQ(window.size(), QSize(1240, 820));
    EXPECT_EQ(window.workArea()->minimumSize(), QSize(1240, 792));
    EXPECT_EQ(window.minimumSize(), QSize(1240, 820));
    window.resize(800, 600);
    EXPECT_EQ(window.size(), QSize(1240, 820));
}

TEST_F(MainWindowTest, LaysOutRightToLeftForRightToLeftLanguages) {
    for (const Language language : {Language::he, Language::ar, Language::fa})
        EXPECT_EQ(MainWindow(guard, language).layoutDirection(), Qt::RightToLeft) << language.rawValue();
    for (const Language language : {Language::en, Language::de, Language::ja})
        EXPECT_EQ(MainWindow(guard, language).layoutDirection(), Qt::LeftToRight) << language.rawValue();
}

}  // namespace
}  // namespace marlox::zidodev
