// Pings the program's UI thread over the session bus: every --every-ms a read of the MPRIS playback
// status (answered from the program's event loop), printing one line per answer:
//   <wall time the call was sent, s since the epoch> <milliseconds to the answer>
// The bench matches the lines with the times of its actions (a play, a switch, a drop); a stall of
// the UI thread shows as answers later than the run's median. Ends when terminated.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("every-ms"), QStringLiteral("Milliseconds between pings (default 20)."),
                   QStringLiteral("ms"), QStringLiteral("20")});
    cli.addOption({QStringLiteral("service"), QStringLiteral("Bus name to ping."), QStringLiteral("name"),
                   QStringLiteral("org.mpris.MediaPlayer2.tamselfm")});
    cli.process(app);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    const QString service = cli.value(QStringLiteral("service"));
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
        const double sent = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        auto *since = new QElapsedTimer;
        since->start();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), &app);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &app, [watcher, since, sent] {
            if (!watcher->isError()) {
                std::printf("%.3f %.1f\n", sent, double(since->nsecsElapsed()) / 1e6);
                std::fflush(stdout);
            }
            delete since;
            watcher->deleteLater();
        });
    });
    timer.start(cli.value(QStringLiteral("every-ms")).toInt());
    return app.exec();
}
