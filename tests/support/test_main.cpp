// main() for every test executable: GoogleTest inside a Qt application object, so tests can run
// coroutines and event loops. GUI tests get a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#ifdef TAMSEL_TEST_GUI
#include "ui/window_timing.h"

#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

#include <clocale>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests find fixtures and built programs through these.
    if (qEnvironmentVariableIsEmpty("TAMSEL_SOURCE_DIR")) qputenv("TAMSEL_SOURCE_DIR", TAMSEL_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("TAMSEL_BINARY_DIR")) qputenv("TAMSEL_BINARY_DIR", TAMSEL_BINARY_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // numbers read and print the same on every machine
#ifdef TAMSEL_TEST_GUI
    // Widgets run on real time unless a test gives its window virtual time (setWindowTiming).
    tamsel::setProgramTiming({&tamsel::systemClock(), tamsel::systemScheduler()});
#endif
    return RUN_ALL_TESTS();
}
