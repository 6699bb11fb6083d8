// Start-up latency of a live stream: from playStation() to the first audio played (the GStreamer
// player's position advancing), side by side with the mpv command-line player opening the same stream
// (from its launch to its audio position advancing, read over its IPC socket). Then one long play
// through the handler, counting dropouts.
//
// With --controls N (and --sink "" on a sound server): how late the listener hears a pause, a
// volume change and a station switch, N times each, read from the sound server's monitor of the
// default sink (parec): from the call to the first 10 ms of silence (pause), to the level falling
// under a fifth (volume 1 -> 0.05), and to the first sound of the new station after the old one
// went (switch).
//
// Without --url it serves its own live MP3 on 127.0.0.1, shaped like an Icecast mount (64 KiB
// burst on connect, then 128 kbit/s in real time).
#include "audio/fm_base_handler.h"
#include "platform/gst_audio_player.h"
#include "test_stream_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

using namespace tamsel;

namespace {

// Runs the event loop, checking pred every millisecond, until it holds or timeoutMs passed.
bool spinUntil(const std::function<bool()> &pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString list(const std::vector<double> &v) {
    QStringList parts;
    for (double x : v) parts << QString::number(x, 'f', 3);
    return parts.join(QLatin1Char(' '));
}

// Seconds from playStation() to the audio position advancing; -1 on time-out.
double measureHandler(FmBaseHandler &handler, GstAudioPlayer &player, const Station &station) {
    QElapsedTimer t;
    t.start();
    handler.playStation(station);
    const bool ok = spinUntil([&] { return player.position().count() > 0; }, 15000);
    const double seconds = ok ? t.nsecsElapsed() / 1e9 : -1;
    handler.stop();
    spinUntil([&] { return player.phase() == ProcessingPhase::idle; }, 2000);
    return seconds;
}

// Seconds from launching the mpv command-line player to its audio position advancing.
double measureCli(const QString &mpv, const QString &url) {
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("ipc"));
    QProcess proc;
    QElapsedTimer t;
    t.start();
    proc.start(mpv, {QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--vid=no"),
                     QStringLiteral("--really-quiet"), QStringLiteral("--input-ipc-server=") + socketPath, url});
    QLocalSocket ipc;
    if (!spinUntil(
            [&] {
                if (ipc.state() == QLocalSocket::ConnectedState) return true;
                ipc.connectToServer(socketPath);
                return ipc.waitForConnected(0) || ipc.state() == QLocalSocket::ConnectedState;
            },
            15000)) {
        proc.kill();
        proc.waitForFinished();
        return -1;
    }
    ipc.write("{\"command\":[\"observe_property\",1,\"audio-pts\"]}\n");
    double first = -1;
    double seconds = -1;
    QByteArray buffer;
    spinUntil(
        [&] {
            buffer += ipc.readAll();
            int nl;
            while ((nl = buffer.indexOf('\n')) >= 0) {
                const QJsonObject o = QJsonDocument::fromJson(buffer.left(nl)).object();
                buffer.remove(0, nl + 1);
                if (o.value(QStringLiteral("event")) != QStringLiteral("property-change")) continue;
                const QJsonValue v = o.value(QStringLiteral("data"));
                if (!v.isDouble()) continue;
                if (first < 0)
                    first = v.toDouble();
                else if (v.toDouble() > first && seconds < 0)
                    seconds = t.nsecsElapsed() / 1e9;
            }
            return seconds >= 0;
        },
        15000);
    proc.terminate();  // the process started here, by its handle
    if (!proc.waitForFinished(3000)) proc.kill();
    proc.waitForFinished(3000);
    return seconds;
}

// The sound server's monitor of the default sink, read as it arrives: 10 ms windows of 16-bit
// stereo at 44.1 kHz, each with the time its last sample arrived.
class Monitor {
public:
    static constexpr int kRate = 44100;
    static constexpr int kWindow = kRate / 100;
    struct Window {
        qint64 atNs;  // arrival of the window's last sample, on the bench's clock
        double rms;
        int peak;
    };

    explicit Monitor(const QElapsedTimer &clock) : _clock(clock) {
        _parec.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                      QStringLiteral("--latency-msec=10")});
        QObject::connect(&_parec, &QProcess::readyReadStandardOutput, [this] { read(); });
    }
    ~Monitor() {
        _parec.terminate();  // the process started here, by its handle
        if (!_parec.waitForFinished(3000)) _parec.kill();
        _parec.waitForFinished(3000);
    }
    bool started() { return _parec.waitForStarted(5000); }
    const std::deque<Window> &windows() const { return _windows; }
    // The first window that arrived after ns and satisfies pred, or -1.
    template <class Pred>
    qint64 firstAfter(qint64 ns, Pred pred) const {
        for (const Window &w : _windows)
            if (w.atNs > ns && pred(w)) return w.atNs;
        return -1;
    }
    double medianRms(qint64 fromNs, qint64 toNs) const {
        std::vector<double> v;
        for (const Window &w : _windows)
            if (w.atNs > fromNs && w.atNs <= toNs) v.push_back(w.rms);
        return median(v);
    }

private:
    void read() {
        const qint64 now = _clock.nsecsElapsed();
        _pending += _parec.readAllStandardOutput();
        const qsizetype frames = _pending.size() / 4;
        const qsizetype whole = frames / kWindow;
        for (qsizetype k = 0; k < whole; ++k) {
            const auto *samples = reinterpret_cast<const std::int16_t *>(_pending.constData()) + k * kWindow * 2;
            double sum = 0;
            int peak = 0;
            for (int i = 0; i < kWindow * 2; ++i) {
                const int x = samples[i];
                sum += double(x) * x;
                peak = std::max(peak, std::abs(x));
            }
            // The newest sample arrived now; earlier windows are older by their distance from it.
            const qint64 behind = (frames - (k + 1) * kWindow) * 1'000'000'000LL / kRate;
            _windows.push_back({now - behind, std::sqrt(sum / (kWindow * 2)), peak});
        }
        _pending.remove(0, whole * kWindow * 4);
        while (_windows.size() > 100 * 120) _windows.pop_front();
    }
    const QElapsedTimer &_clock;
    QProcess _parec;
    QByteArray _pending;
    std::deque<Window> _windows;
};

void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}

// Pause, volume and switch as the listener hears them; see the file's comment.
int measureControls(TamselAudioHandler &handler, GstAudioPlayer &player, const Station &station, int rounds) {
    QElapsedTimer clock;
    clock.start();
    Monitor monitor(clock);
    if (!monitor.started()) {
        std::fprintf(stderr, "parec did not start\n");
        return 1;
    }
    const auto silent = [](const Monitor::Window &w) { return w.peak <= 2; };
    const auto loud = [](const Monitor::Window &w) { return w.peak > 2; };
    const auto ms = [](qint64 from, qint64 to) { return to < 0 ? -1.0 : double(to - from) / 1e6; };
    std::vector<double> pauses, volumes, switches;
    Station other = station;
    handler.playStation(station);
    if (!spinUntil([&] { return player.position().count() > 0; }, 15000)) {
        std::fprintf(stderr, "the stream did not play\n");
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        spinFor(3000);
        qint64 t0 = clock.nsecsElapsed();
        handler.pause();
        spinFor(1500);
        pauses.push_back(ms(t0, monitor.firstAfter(t0, silent)));
        handler.play();
        spinFor(3000);
        const double level = monitor.medianRms(clock.nsecsElapsed() - 1'000'000'000LL, clock.nsecsElapsed());
        t0 = clock.nsecsElapsed();
        handler.setVolume(0.05);
        spinFor(1500);
        volumes.push_back(
            ms(t0, monitor.firstAfter(t0, [level](const Monitor::Window &w) { return w.rms < level / 5; })));
        handler.setVolume(1.0);
        spinFor(2000);
        // Another station: the same stream under another address, so the handler opens it anew.
        QUrl url(station.streamUrl);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("switch"), QString::number(round));
        url.setQuery(query);
        other.streamUrl = url.toString();
        t0 = clock.nsecsElapsed();
        handler.playStation(other);
        spinFor(3000);
        const qint64 gone = monitor.firstAfter(t0, silent);
        switches.push_back(gone < 0 ? -1 : ms(t0, monitor.firstAfter(gone, loud)));
    }
    handler.stop();
    std::printf("pause  -> silence at the sink        median %.0f ms   runs: %s\n", median(pauses),
                qPrintable(list(pauses)));
    std::printf("volume -> level at the sink          median %.0f ms   runs: %s\n", median(volumes),
                qPrintable(list(volumes)));
    std::printf("switch -> new station at the sink    median %.0f ms   runs: %s\n", median(switches),
                qPrintable(list(switches)));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Live-stream start-up latency and dropouts"));
    cli.addHelpOption();
    cli.addOption({QStringLiteral("url"), QStringLiteral("Stream to open (default: a local test stream)."),
                   QStringLiteral("url")});
    cli.addOption({QStringLiteral("burst-bytes"),
                   QStringLiteral("Burst of the local test stream on connect (default 65536, as Icecast)."),
                   QStringLiteral("n"), QStringLiteral("65536")});
    cli.addOption({QStringLiteral("runs"), QStringLiteral("Starts per player (default 10)."), QStringLiteral("n"),
                   QStringLiteral("10")});
    cli.addOption({QStringLiteral("play-seconds"), QStringLiteral("Length of the dropout play (default 300, 0 skips)."),
                   QStringLiteral("s"), QStringLiteral("300")});
    cli.addOption({QStringLiteral("mpv"), QStringLiteral("The mpv command-line player."), QStringLiteral("path"),
                   QStringLiteral("mpv")});
    cli.addOption({QStringLiteral("sink"),
                   QStringLiteral("Sound output of the handler's player (default fake: no device; empty: the "
                                  "desktop's)."),
                   QStringLiteral("name"), QStringLiteral("fake")});
    cli.addOption({QStringLiteral("controls"),
                   QStringLiteral("Rounds of pause, volume and switch heard at the sink (default 0: none)."),
                   QStringLiteral("n"), QStringLiteral("0")});
    cli.process(app);

    std::unique_ptr<testing::TestStreamServer> server;
    QString url = cli.value(QStringLiteral("url"));
    if (url.isEmpty()) {
        constexpr int kSeconds = 20;
        const QByteArray mp3 = testing::TestStreamServer::makeMp3(kSeconds);
        server = std::make_unique<testing::TestStreamServer>(mp3, int(mp3.size() / kSeconds),
                                                             cli.value(QStringLiteral("burst-bytes")).toInt());
        if (!server->start()) {
            std::fprintf(stderr, "cannot start the local test stream (is sox installed?)\n");
            return 1;
        }
        url = server->url(QStringLiteral("/live.mp3"));
    }

    GstPlayerOptions options;
    options.audioSink = cli.value(QStringLiteral("sink"));
    auto playerOwned = std::make_unique<GstAudioPlayer>(options);
    GstAudioPlayer &player = *playerOwned;
    AudioHandlerDeps deps;
    deps.player = std::move(playerOwned);
    deps.artUri = QStringLiteral("http://127.0.0.1/fm-logo.png");
    deps.clock = &systemClock();
    deps.scheduler = systemScheduler();
    deps.session = &desktopAudioSession();
    deps.lifecycle = &appLifecycle();
    TamselAudioHandler handler(std::move(deps));
    Station station;
    station.name = QStringLiteral("Bench");
    station.availability = Availability::available;
    station.streamUrl = url;

    if (const int rounds = cli.value(QStringLiteral("controls")).toInt(); rounds > 0)
        return measureControls(handler, player, station, rounds);

    const int runs = std::max(1, cli.value(QStringLiteral("runs")).toInt());
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine load
        ours.push_back(measureHandler(handler, player, station));
        theirs.push_back(measureCli(cli.value(QStringLiteral("mpv")), url));
    }
    std::printf("stream: %s\n", qPrintable(url));
    std::printf("playStation -> first decoded audio   median %.3f s   runs: %s\n", median(ours),
                qPrintable(list(ours)));
    std::printf("mpv launch  -> first decoded audio   median %.3f s   runs: %s\n", median(theirs),
                qPrintable(list(theirs)));
    std::fflush(stdout);

    const int playSeconds = cli.value(QStringLiteral("play-seconds")).toInt();
    if (playSeconds <= 0) return 0;
    int bufferingStalls = 0, streamEnds = 0, errors = 0, reconnects = 0;
    bool wasReady = false;
    int loads = 0;
    auto reports = player.reports().listen([&](const PlayerReport &r) {
        if (r.phase == ProcessingPhase::ready) wasReady = true;
        if (wasReady && r.phase == ProcessingPhase::buffering) ++bufferingStalls;
        if (wasReady && (r.phase == ProcessingPhase::completed)) ++streamEnds;
        if (r.phase == ProcessingPhase::loading && ++loads > 1) ++reconnects;
        if (r.phase != ProcessingPhase::ready && r.phase != ProcessingPhase::buffering) wasReady = false;
    });
    auto errs = player.errors().listen([&](const PlaybackError &) { ++errors; });
    handler.playStation(station);
    spinUntil([] { return false; }, playSeconds * 1000);
    const double played = double(player.position().count()) / 1000.0;
    handler.stop();
    std::printf(
        "play of %d s: audio position %.1f s, dropouts %d (buffering stalls %d, stream ends %d, errors %d), reconnects "
        "%d\n",
        playSeconds, played, bufferingStalls + streamEnds + errors, bufferingStalls, streamEnds, errors, reconnects);
    return 0;
}
