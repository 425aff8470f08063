// The application's tests share one QApplication for the whole run: offscreen, device pixel ratio
// 1, the pinned faces only (brand fonts registered when the build has them, fontconfig kept to the
// build's configuration), the application's dark palette, reduced motion and a pinned clock, so
// that nothing on screen depends on the machine or on when a test runs. Children the tests start
// inherit the font configuration.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "kit/BrandFonts.h"
#include "kit/DarkPalette.h"
#include "kit/Motion.h"

namespace {

class AppTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        ::unsetenv("QT_SCALE_FACTOR");
        marlox::kit::usePinnedFontConfiguration();
        app_ = new QApplication(argc_, argv_);
        marlox::kit::registerBundledFonts();
        marlox::kit::applyDarkPalette();
        marlox::kit::setReduceMotion(true);
        marlox::kit::pinClock(1'767'225'600.0);  // 2026-01-01 00:00 UTC
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[16] = "marlox-tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AppTestEnvironment);

}  // namespace
