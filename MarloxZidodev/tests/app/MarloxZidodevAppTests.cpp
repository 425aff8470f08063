#include "app/MarloxZidodevApp.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <csignal>

#include "app/MainWindow.h"

namespace marlox::zidodev {
namespace {

TEST(MarloxZidodevApp, SigtermEndsTheApplicationThroughItsQuitPath) {
    MarloxZidodevApp app(false);
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(app.mainWindow().isVisible());
}

}  // namespace
}  // namespace marlox::zidodev
