// The audio steps of the start-up: the background service on a session bus, and its fallback.
#include "audio/audio_startup.h"
#include "platform/debug_log.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_session.h"
#include "platform/virtual_time.h"
#include "private_bus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

namespace tamsel {
namespace {

// Runs startAudio with a private session bus, an unreachable bus or none, and checks what it
// leaves in the globals: the handler, the service flag and the status line. Each test builds its
// inputs with options(), changes what it wants to fail, starts the audio, then reads the globals
// and the captured log. expectFallback() holds the checks shared by starts that end without the
// background service. As the result lives in globals and not in the fixture, every start needs a
// shutdownAudio() before the next one.
class AudioStartupTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the session, clock and lifecycle that
    // options() passed as raw pointers are still alive during the shutdown.
    void TearDown() override { shutdownAudio(); }
    AudioStartupOptions options(std::optional<QDBusConnection> connection) {
        AudioStartupOptions o;
        o.makePlayer = [] { return std::unique_ptr<AudioPlayer>(std::make_unique<FakeAudioPlayer>()); };
        o.session = &session;
        o.bus = std::move(connection);
        // One VirtualTime is both scheduler and clock, so a single advance() moves the timers and
        // the time they are measured by together.
        o.scheduler = vt;
        o.clock = vt.get();
        o.lifecycle = &lifecycle;
        o.artUri = QStringLiteral("http://127.0.0.1:9/fm-logo.png");
        return o;
    }
    void expectFallback() {
        // The cast also yields null for a null handler, so this check covers a start that made no
        // handler at all.
        EXPECT_NE(dynamic_cast<SimpleAudioHandler *>(_audioHandler), nullptr);
        EXPECT_FALSE(_audioServiceOk);
        EXPECT_TRUE(_showAudioStatus);
        EXPECT_EQ(_audioStatusText, QStringLiteral("Hintergrund-Modus nicht verfügbar"));
        EXPECT_EQ(_audioStatusColor, audioStatusOrange());
        // Playback still works through it.
        Station s;
        s.name = QStringLiteral("Rock");
        s.streamUrl = QStringLiteral("http://127.0.0.1:9/rock.mp3");
        _audioHandler->playStation(s);
        EXPECT_TRUE(_audioHandler->player().playing());
    }

    LogCapture log;
    std::shared_ptr<VirtualTime> vt = VirtualTime::create();
    FakeAudioSession session;
    AppLifecycle lifecycle;
};

TEST_F(AudioStartupTest, WithASessionBusTheServiceCreatesTheHandler) {
    // A local of the test body, so it is destroyed before TearDown calls shutdownAudio().
    testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start());
    startAudio(options(bus.connect(QStringLiteral("tamsel-startup"))));
    EXPECT_NE(dynamic_cast<TamselAudioHandler *>(_audioHandler), nullptr);
    EXPECT_TRUE(_audioServiceOk);
    EXPECT_FALSE(_showAudioStatus);
    EXPECT_EQ(session.configured, 1);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    // A second connection asks the bus itself, so the name is seen as another program would see
    // it.
    auto probe = bus.connect(QStringLiteral("tamsel-startup-probe"));
    EXPECT_TRUE(probe.interface()->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.tamselfm")).value());
}

TEST_F(AudioStartupTest, WithoutABusTheFallbackHandlerPlays) {
    // A bus address that does not answer, and no bus in the environment at all (no autolaunch).
    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    struct Case {
        bool explicitBus;
        const char *error;
    } cases[] = {{true, "no session D-Bus"}, {false, "no session D-Bus (DBUS_SESSION_BUS_ADDRESS is not set)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        // Keeps the count of failure lines below to this pass.
        log.clear();
        std::optional<QDBusConnection> connection;
        if (c.explicitBus) {
            // connectToBus returns an object even when it cannot connect, so this case passes a
            // dead connection, while the other passes no value.
            connection = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tamsel-bus"),
                                                       QStringLiteral("tamsel-nobus"));
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            // The D-Bus library can also find the session bus through a socket in this directory,
            // so clearing the address alone may not be enough.
            qunsetenv("XDG_RUNTIME_DIR");
        }
        startAudio(options(connection));
        const QStringList failed = log.linesStartingWith(QStringLiteral("AudioService init failed: "));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed[0].startsWith(QStringLiteral("AudioService init failed: ") + QString::fromUtf8(c.error)))
            << failed[0].toStdString();
        // The place it failed follows the error after a line break, which the log writes escaped,
        // so the failure stays one line.
        EXPECT_TRUE(failed[0].contains(QStringLiteral("\\n"))) << "error, line break, where it failed";
        expectFallback();
        // TearDown runs once, after both passes, so the first pass has to shut down here.
        shutdownAudio();
    }
    // Qt keeps a named connection in a process-wide table until it is disconnected by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("tamsel-nobus"));
    // A null value means the variable was not set before, and it then stays unset.
    if (!savedAddress.isNull()) qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    if (!savedRuntime.isNull()) qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST_F(AudioStartupTest, ATakenBusNameTakesTheFallbackPath) {
    testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start());
    // The bus gives a name to one owner at a time, so a separate connection has to hold it while
    // startAudio asks for it.
    auto other = bus.connect(QStringLiteral("tamsel-other-player"));
    ASSERT_TRUE(other.registerService(QStringLiteral("org.mpris.MediaPlayer2.tamselfm")));
    startAudio(options(bus.connect(QStringLiteral("tamsel-startup"))));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("AudioService init failed: the bus name")).size(), 1);
    expectFallback();
}

TEST_F(AudioStartupTest, APlayerThatCannotBeMadeStartsTheAppWithoutSound) {
    testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start());
    auto o = options(bus.connect(QStringLiteral("tamsel-startup")));
    // The return type is spelled out because a body that only throws would be deduced as void.
    o.makePlayer = []() -> std::unique_ptr<AudioPlayer> { throw Failure(QStringLiteral("GStreamer cannot start: x")); };
    startAudio(std::move(o));
    ASSERT_NE(dynamic_cast<SimpleAudioHandler *>(_audioHandler), nullptr);
    EXPECT_FALSE(_audioServiceOk);
    EXPECT_TRUE(_showAudioStatus);
    EXPECT_EQ(_audioStatusText, QStringLiteral("Hintergrund-Modus nicht verfügbar"));
    EXPECT_EQ(_audioStatusColor, audioStatusOrange());

    // A play takes the usual failure path: logged, and retried by the back-off.
    log.clear();
    Station s;
    s.name = QStringLiteral("Rock");
    s.streamUrl = QStringLiteral("http://127.0.0.1:9/rock.mp3");
    _audioHandler->playStation(s);
    EXPECT_EQ(log.lines(), QStringList{"audio _start error: GStreamer cannot start: x"});
    EXPECT_TRUE(_audioHandler->wantPlaying);
    EXPECT_FALSE(_audioHandler->player().playing());
    EXPECT_TRUE(_audioHandler->reconnectPending());
    // The first back-off delay is 1000 ms; the retry meets the same error, so the lines since the
    // clear go from one to two.
    vt->advance(Millis(1000));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("audio _start error: ")).size(), 2);
}

TEST_F(AudioStartupTest, AnAudioSessionThatCannotBeConfiguredIsLoggedAndStartUpGoesOn) {
    // Has to be set before startAudio; the service flag still ends up true, as this failure does
    // not lead to the fallback.
    session.configureError = QStringLiteral("device busy");
    testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start());
    startAudio(options(bus.connect(QStringLiteral("tamsel-startup"))));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("AudioSession configure failed: ")),
              QStringList{QStringLiteral("AudioSession configure failed: device busy")});
    EXPECT_TRUE(_audioServiceOk);
    EXPECT_NE(_audioHandler, nullptr);
}

}  // namespace
}  // namespace tamsel
