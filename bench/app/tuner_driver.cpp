// A driver for the tuner's benchmark and screenshots, never shipped: the program exactly as the
// host starts it, plus a way to open the hidden tuner through the mini player bar's own action (as
// the hold on the now-playing artwork does) and a count of the frames the tuner paints.
//
//   TAMSEL_TUNER_OPEN_AFTER_MS=4000  opens the tuner that long after start (unset: only F9)
//   F9                               opens the tuner (this driver only)
//   TAMSEL_TUNER_FPS=1               every 5 s one line on stderr: "tuner fps dial D signal S"
//   TAMSEL_BENCH_PAINTS=1            every 5 s the paint events per second of every widget class
//                                    that painted ("paints/s Class N ..."), to find needless repaints
#include "linux/program.h"
#include "radio/mini_player_bar.h"
#include "tuner/secret_tuner_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <cxxabi.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <typeinfo>

namespace {

using namespace tamsel;

MiniPlayerBar *visibleBar() {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (MiniPlayerBar *bar : top->findChildren<MiniPlayerBar *>())
            if (bar->isVisible()) return bar;
    return nullptr;
}

void openTuner() {
    if (MiniPlayerBar *bar = visibleBar()) {
        bar->openSecretTuner();
    } else {
        std::fprintf(stderr, "tuner driver: no mini player bar shown\n");
    }
}

// The dynamic type's name, so classes without their own meta-object are told apart too.
std::string typeName(const QObject &object) {
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(object).name();
    std::free(name);
    return out;
}

class Driver : public QObject {
public:
    using QObject::QObject;
    int dialFrames = 0;
    int signalFrames = 0;
    bool countPaints = false;
    std::map<std::string, int> paints;  // by class name

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            if (countPaints) ++paints[typeName(*watched)];
            if (qobject_cast<TunerDial *>(watched)) ++dialFrames;
            if (qobject_cast<SignalWindow *>(watched)) ++signalFrames;
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F9 &&
                   !static_cast<QKeyEvent *>(event)->isAutoRepeat() && watched->isWidgetType()) {
            openTuner();
            return true;
        }
        return false;
    }
};

void installDriver() {
    auto *driver = new Driver(qApp);
    qApp->installEventFilter(driver);
    bool ok = false;
    const int openAfter = qEnvironmentVariableIntValue("TAMSEL_TUNER_OPEN_AFTER_MS", &ok);
    if (ok) QTimer::singleShot(openAfter, qApp, openTuner);
    if (qEnvironmentVariableIsSet("TAMSEL_TUNER_FPS")) {
        auto *report = new QTimer(driver);
        auto *since = new QElapsedTimer;
        since->start();
        QObject::connect(report, &QTimer::timeout, driver, [driver, since] {
            const double s = since->restart() / 1000.0;
            std::fprintf(stderr, "tuner fps dial %.1f signal %.1f\n", driver->dialFrames / s, driver->signalFrames / s);
            std::fflush(stderr);
            driver->dialFrames = driver->signalFrames = 0;
        });
        report->start(5000);
    }
    if (qEnvironmentVariableIsSet("TAMSEL_BENCH_PAINTS")) {
        driver->countPaints = true;
        auto *report = new QTimer(driver);
        auto *since = new QElapsedTimer;
        since->start();
        QObject::connect(report, &QTimer::timeout, driver, [driver, since] {
            const double s = since->restart() / 1000.0;
            std::string line = "paints/s";
            for (const auto &[name, n] : driver->paints) line += " " + name + " " + std::to_string(std::lround(n / s));
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
            driver->paints.clear();
        });
        report->start(5000);
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)

int main(int argc, char **argv) { return tamsel::host::runHost(argc, argv); }
