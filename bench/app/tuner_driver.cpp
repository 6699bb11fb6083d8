// A driver for the tuner's benchmark and screenshots, never shipped: the program exactly as the
// host starts it, plus a way to open the hidden tuner through the mini player bar's own action (as
// the hold on the now-playing artwork does) and a count of the frames the tuner paints.
//
//   TAMSEL_TUNER_OPEN_AFTER_MS=4000  opens the tuner that long after start (unset: only F9)
//   F9                               opens the tuner (this driver only)
//   TAMSEL_TUNER_FPS=1               every 5 s one line on stderr: "tuner fps dial D signal S"
#include "linux/program.h"
#include "radio/mini_player_bar.h"
#include "tuner/secret_tuner_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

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

class Driver : public QObject {
public:
    using QObject::QObject;
    int dialFrames = 0;
    int signalFrames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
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
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)

int main(int argc, char **argv) { return tamsel::host::runHost(argc, argv); }
