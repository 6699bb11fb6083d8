// The MPRIS service through a real client: playerctl on a private session bus reads what the
// handler publishes, and its controls reach the handler.
#include "audio/mpris_service.h"
#include "async_wait.h"
#include "audio/fm_base_handler.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_session.h"
#include "platform/virtual_time.h"
#include "private_bus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMap>
#include <QProcess>

namespace tamsel {
namespace {

using testing::waitUntil;

// Drives the MPRIS service from outside, as a desktop client would: playerctl runs as a child
// process, its requests cross a private bus to the service, and the service passes them to the
// handler, which works a fake player. The tests then look at both ends, the text playerctl prints
// and the calls the fake player recorded. The service answers on the test's own thread, so each
// wait for a bus answer has to keep the event loop running. The status mapping is checked at the
// end as a plain function, without a bus.
const QString kRockUrl = QStringLiteral("http://127.0.0.1:9/rock.mp3");

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
        auto fake = std::make_unique<FakeAudioPlayer>();
        // The handler takes ownership in the next statement, so the raw pointer is saved before
        // the move. It stays usable only while the handler lives.
        player = fake.get();
        handler = std::make_unique<TamselAudioHandler>(AudioHandlerDeps{
            std::move(fake), vt, vt.get(), &session, &lifecycle, QStringLiteral("http://127.0.0.1:9/fm-logo.png")});
        // Qt keeps connections by name for the whole process. The fixed name can be used again by
        // the next test because the bus destructor disconnects it.
        service = std::make_unique<MprisService>(bus.connect(QStringLiteral("tamsel-mpris-test")));
        // playerctl finds a player by its bus name, so without the claim its commands would have
        // nobody to go to.
        service->claimName();
        service->attach(*handler);
        rock.id = QStringLiteral("rock");
        rock.name = QStringLiteral("Rock");
        rock.genre = QStringLiteral("Rock & Pop");
        rock.availability = Availability::available;
        rock.streamUrl = kRockUrl;
    }

    // Runs playerctl for this player without blocking the event loop that answers it.
    QString playerctl(const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(bus.clientEnvironment());
        p.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=tamselfm")} + args);
        EXPECT_TRUE(p.waitForStarted(5000));
        // playerctl can't exit before the service in this thread has answered it, so a blocking
        // waitForFinished() here would hold up both sides until the timeout.
        EXPECT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000)) << "playerctl hangs";
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // "key value" lines of `playerctl metadata` as a map.
    QMap<QString, QString> metadata() {
        QMap<QString, QString> m;
        for (const QString &line : playerctl({QStringLiteral("metadata")}).split(QLatin1Char('\n'))) {
            // A line holds the player name, the key and the value, padded into columns. "tamselfm
            // xesam:title   99 Luftballons" splits into four parts: parts[1] is the key, and parts
            // 2 and 3 are joined again to "99 Luftballons". Runs of spaces inside a value shrink
            // to one.
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Lines without a value, and the single empty line that comes from empty output, are
            // left out, so value() gives an empty string for them.
            if (parts.size() >= 3) m.insert(parts[1], QStringList(parts.mid(2)).join(QLatin1Char(' ')));
        }
        return m;
    }

    // Declared first and so destroyed last: the service and the handler are gone before the daemon
    // is stopped.
    testing::PrivateSessionBus bus;
    std::shared_ptr<VirtualTime> vt = VirtualTime::create();
    FakeAudioSession session;
    AppLifecycle lifecycle;
    // Not owned; points into the handler once SetUp has run.
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<FmBaseHandler> handler;
    std::unique_ptr<MprisService> service;
    Station rock;
};

// One continuous session: each step starts from the state the step before left, and the setUrl
// counts add up over the whole test.
TEST_F(MprisTest, ClientsSeeTheItemAndStateAndTheirControlsReachTheHandler) {
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    // With no station chosen yet, the title is the app's own name.
    EXPECT_EQ(metadata().value(QStringLiteral("xesam:title")), QStringLiteral("Tamsel FM"));

    handler->playStation(rock);
    handler->updateNowPlaying(QStringLiteral("99 Luftballons"), QStringLiteral("Nena"));
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    // Moves the fake position without any event from the player. MPRIS carries microseconds and
    // playerctl prints seconds, so 83,500 ms should come out as 83.5; a position remembered from
    // the last published change would miss it.
    player->pos = std::chrono::milliseconds(83'500);  // sound went on since the last published change
    EXPECT_NEAR(playerctl({QStringLiteral("position")}).toDouble(), 83.5, 0.001);
    const auto m = metadata();
    EXPECT_EQ(m.value(QStringLiteral("xesam:title")), QStringLiteral("99 Luftballons"));
    // The artist field joins the track's artist, the station name and the app name, while album
    // and genre come from the station alone.
    EXPECT_EQ(m.value(QStringLiteral("xesam:artist")), QStringLiteral("Nena · Rock · Tamsel FM"));
    EXPECT_EQ(m.value(QStringLiteral("xesam:album")), QStringLiteral("Rock"));
    EXPECT_EQ(m.value(QStringLiteral("xesam:genre")), QStringLiteral("Rock & Pop"));
    EXPECT_EQ(m.value(QStringLiteral("mpris:artUrl")), QStringLiteral("http://127.0.0.1:9/fm-logo.png"));
    // playerctl quotes object paths.
    EXPECT_TRUE(m.value(QStringLiteral("mpris:trackid"))
                    .contains(QStringLiteral("/de/tamsel/fm/track/http___127_0_0_1_9_rock_mp3")))
        << m.value(QStringLiteral("mpris:trackid"));

    // While playing, the toggle has to arrive as a pause that keeps the loaded URL; the resume
    // below depends on that.
    playerctl({QStringLiteral("play-pause")});
    EXPECT_FALSE(handler->wantPlaying);
    EXPECT_EQ(player->calls.last(), QStringLiteral("pause"));
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));

    playerctl({QStringLiteral("play-pause")});  // resumes the station without reloading
    EXPECT_TRUE(handler->wantPlaying);
    EXPECT_EQ(player->countCalls(QStringLiteral("setUrl")), 1);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));

    playerctl({QStringLiteral("stop")});
    EXPECT_FALSE(handler->wantPlaying);
    // Unlike pause, stop lets go of the loaded URL, which is why the next play raises the setUrl
    // count from 1 to 2.
    EXPECT_FALSE(handler->loadedUrl());
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    playerctl({QStringLiteral("play")});  // after stop: the station is loaded afresh
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(player->countCalls(QStringLiteral("setUrl")), 2);
}

// The handler picks no station itself: a skip command comes out of skipRequests() as a direction,
// and whoever listens decides what to play.
TEST_F(MprisTest, NextAndPreviousReachTheScreenThatKnowsTheStations) {
    QDBusConnection client = bus.connect(QStringLiteral("tamsel-mpris-client"));
    // Reads the property with a plain D-Bus call from a second connection. The call is
    // asynchronous because the service answers on this same thread.
    const auto canGo = [&](const char *property) {
        auto get = QDBusMessage::createMethodCall(
            QString::fromLatin1(MprisService::kBusName), QString::fromLatin1(MprisService::kObjectPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QString::fromLatin1(property);
        QDBusPendingCall pending = client.asyncCall(get);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, 5000));
        // Get wraps its result in a variant, hence the double unpacking. An error or a missing
        // reply turns into false.
        return pending.reply().arguments().value(0).value<QDBusVariant>().variant().toBool();
    };
    // Declared before the subscription so that it outlives the listener, which holds a reference
    // to it.
    std::vector<SkipDirection> asked;
    Subscription skips = handler->skipRequests().listen([&](SkipDirection d) { asked.push_back(d); });

    EXPECT_FALSE(canGo("CanGoNext"));  // no screen has said there are stations
    EXPECT_FALSE(canGo("CanGoPrevious"));
    // One switch changes both properties.
    handler->setCanSkip(true);
    EXPECT_TRUE(canGo("CanGoNext"));
    EXPECT_TRUE(canGo("CanGoPrevious"));

    playerctl({QStringLiteral("next")});
    playerctl({QStringLiteral("previous")});
    EXPECT_EQ(asked, (std::vector<SkipDirection>{SkipDirection::next, SkipDirection::previous}));
}

// SetUp's service already holds the name. Bus names belong to connections, so the second service
// gets its own in order to compete for it.
TEST_F(MprisTest, TheNameCannotBeTakenTwice) {
    MprisService second(bus.connect(QStringLiteral("tamsel-mpris-second")));
    try {
        second.claimName();
        // FAIL() records the failure and returns from the test; it doesn't end up in the catch
        // below.
        FAIL() << "a second service took the name";
    } catch (const Failure &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("org.mpris.MediaPlayer2.tamselfm"))) << e.what();
    }
}

// "Playing" needs both the playing flag and the ready phase. A stream that is wanted but still
// buffering is "Paused", and idle or completed without the flag is "Stopped".
TEST(MprisMapping, PlaybackStatusFollowsTheSessionState) {
    struct Case {
        bool playing;
        ProcessingPhase phase;
        const char *status;
    } cases[] = {
        {true, ProcessingPhase::ready, "Playing"},      {true, ProcessingPhase::buffering, "Paused"},
        {true, ProcessingPhase::loading, "Paused"},     {false, ProcessingPhase::ready, "Paused"},
        {false, ProcessingPhase::loading, "Paused"},    {false, ProcessingPhase::idle, "Stopped"},
        {false, ProcessingPhase::completed, "Stopped"},
    };
    for (const auto &c : cases) {
        SessionState s;
        s.playing = c.playing;
        s.processingState = c.phase;
        EXPECT_EQ(MprisService::playbackStatusOf(s), QString::fromUtf8(c.status)) << toString(c.phase);
    }
}

}  // namespace
}  // namespace tamsel
