// main() for every test executable: GoogleTest inside a Qt application object, so tests can run
// coroutines and event loops. GUI tests get a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#ifdef TAMSEL_TEST_GUI
#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

#include <clocale>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv needs it; harmless elsewhere
    return RUN_ALL_TESTS();
}
