#include "app/MainWindowGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "app/MainWindow.h"

namespace marlox::zidodev {
namespace {

class MainWindowGuardTest : public testing::Test {
protected:
    static void settle() { QCoreApplication::processEvents(); }
    MainWindowGuard guard;
};

TEST_F(MainWindowGuardTest, ASecondWindowClosesAndTheFirstComesToTheFront) {
    MainWindow first(guard, Language::en);
    first.show();
    MainWindow second(guard, Language::en);
    second.show();
    // The second is closed on a later turn, never inside its own show.
    EXPECT_TRUE(second.isVisible());
    settle();
    EXPECT_FALSE(second.isVisible());
    EXPECT_TRUE(first.isVisible());
    EXPECT_EQ(guard.primaryWindow(), &first);
    EXPECT_EQ(second.minimumSize(), MainWindowGuard::frameMinimumSize);
}

TEST_F(MainWindowGuardTest, AMinimisedFirstWindowIsRestoredInsteadOfASecond) {
    MainWindow first(guard, Language::en);
    first.show();
    first.setWindowState(first.windowState() | Qt::WindowMinimized);
    MainWindow second(guard, Language::en);
    second.show();
    settle();
    EXPECT_FALSE(first.isMinimized());
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(guard.primaryWindow(), &first);
}

TEST_F(MainWindowGuardTest, AfterTheMainWindowIsGoneOrHiddenTheNextOneIsKept) {
    auto first = std::make_unique<MainWindow>(guard, Language::en);
    first->show();
    first.reset();
    EXPECT_EQ(guard.primaryWindow(), nullptr);
    MainWindow second(guard, Language::en);
    second.show();
    settle();
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(guard.primaryWindow(), &second);

    second.hide();
    MainWindow third(guard, Language::en);
    third.show();
    settle();
    EXPECT_TRUE(third.isVisible());
    EXPECT_EQ(guard.primaryWindow(), &third);
}

TEST_F(MainWindowGuardTest, ShowingTheMainWindowAgainKeepsIt) {
    MainWindow window(guard, Language::en);
    window.show();
    window.hide();
    window.show();
    settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(guard.primaryWindow(), &window);
}

}  // namespace
}  // namespace marlox::zidodev
