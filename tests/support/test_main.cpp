#include "core/log.h"

#include <QApplication>

#include <gtest/gtest.h>

// A GUI application when a display is there (desktop tests) or ZELK_TEST_GUI=offscreen asks
// for one without a screen (=widgets: a widget application), else a core one.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests find the sources (tools, shared data) and the built programs through these.
    if (!qEnvironmentVariableIsSet("ZELK_SOURCE_DIR"))
        qputenv("ZELK_SOURCE_DIR", ZELK_TEST_SOURCE_DIR);
    if (!qEnvironmentVariableIsSet("ZELK_BUILD_DIR"))
        qputenv("ZELK_BUILD_DIR", ZELK_TEST_BUILD_DIR);
    std::unique_ptr<QCoreApplication> app;
    // ZELK_TEST_GUI=offscreen: tests that measure text but need no screen;
    // =widgets: the same with a widget application (dialogs).
    const QByteArray gui = qgetenv("ZELK_TEST_GUI");
    if (!qEnvironmentVariableIsSet("DISPLAY") && (gui == "offscreen" || gui == "widgets"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool screen = qEnvironmentVariableIsSet("DISPLAY") || qgetenv("QT_QPA_PLATFORM") == "offscreen";
    if (screen && gui == "widgets")
        app = std::make_unique<QApplication>(argc, argv);
    else if (screen && !gui.isNull())
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    zelk::Log::installMessageFormat();
    return RUN_ALL_TESTS();
}
