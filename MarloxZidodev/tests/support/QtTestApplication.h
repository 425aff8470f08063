#pragma once
// The one QApplication of the test binary, made on first use on the offscreen platform and
// kept until the process ends.
#include <QApplication>

namespace marlox::test {

inline QApplication& qtTestApplication() {
    static int argc = 1;
    static char name[] = "marlox-app-tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's own teardown after main has returned would crash on it.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace marlox::test
