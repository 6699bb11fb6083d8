// The audio handler's logic in virtual time, with the player and audio-session doubles.
#include "audio/fm_base_handler.h"
#include "audio/mpris_service.h"
#include "platform/debug_log.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_session.h"
#include "platform/virtual_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tamsel {
namespace {

const QString kRockUrl = QStringLiteral("http://stream.test/rock.mp3");
const QString kJazzUrl = QStringLiteral("http://stream.test/jazz.mp3");
const QString kLogo = QStringLiteral("http://stream.test/fm-logo.png");

Station station(const QString &name, const QString &genre, const QString &url) {
    Station s;
    s.id = name.toLower();
    s.name = name;
    s.genre = genre;
    s.availability = Availability::available;
    s.streamUrl = url;
    return s;
}

class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeAudioPlayer>();
        player = fake.get();
        handler = std::make_unique<TamselAudioHandler>(
            AudioHandlerDeps{std::move(fake), vt, vt.get(), &session, &lifecycle, kLogo});
        itemSub = handler->mediaItem().listen([this](const std::optional<SessionItem> &i) { items.push_back(i); });
        loadSub = player->phases().listen([this](const ProcessingPhase &p) {
            if (p == ProcessingPhase::loading) loadTimes.push_back(elapsedMs());
        });
    }
    qint64 elapsedMs() const { return start.msecsTo(vt->now()); }
    void advanceSeconds(int s) { vt->advance(Millis(1000LL * s)); }

    std::shared_ptr<VirtualTime> vt = VirtualTime::create();
    QDateTime start = vt->now();
    LogCapture log;
    FakeAudioSession session;
    AppLifecycle lifecycle;
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<FmBaseHandler> handler;
    std::vector<std::optional<SessionItem>> items;
    std::vector<qint64> loadTimes;
    Subscription itemSub, loadSub;
    const Station rock = station(QStringLiteral("Rock"), QStringLiteral("Rock & Pop"), kRockUrl);
    const Station jazz = station(QStringLiteral("Jazz"), QStringLiteral("Jazz"), kJazzUrl);
};

TEST_F(HandlerTest, ConstructionPublishesTheInitialItemAndAnIdleState) {
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0]);
    const SessionItem expected{QStringLiteral("tamsel"),
                               QStringLiteral("Tamsel FM"),
                               std::nullopt,
                               QStringLiteral("Live Radio"),
                               std::nullopt,
                               kLogo,
                               true,
                               true};
    EXPECT_EQ(*items[0], expected);
    const SessionState state = handler->sessionState();
    EXPECT_EQ(state.processingState, ProcessingPhase::idle);
    EXPECT_FALSE(state.playing);
    ASSERT_EQ(state.controls.size(), 2u);
    EXPECT_EQ(state.controls[0].label, QStringLiteral("Play"));
    EXPECT_EQ(state.controls[1].label, QStringLiteral("Stop"));
    EXPECT_FALSE(handler->wantPlaying);
}

TEST_F(HandlerTest, PlayingTheSameStationAgainOnlyResumes) {
    handler->playStation(rock);
    handler->playStation(rock);
    EXPECT_EQ(player->calls, (QStringList{"stop", "setUrl " + kRockUrl, "play", "play"}));
    EXPECT_EQ(handler->loadedUrl(), kRockUrl);
    EXPECT_TRUE(handler->wantPlaying);
    // The station's item, published once.
    ASSERT_EQ(items.size(), 2u);
    const SessionItem expected{kRockUrl,
                               QStringLiteral("Rock"),
                               QStringLiteral("Rock"),
                               QStringLiteral("Tamsel FM · Rock & Pop"),
                               QStringLiteral("Rock & Pop"),
                               kLogo,
                               true,
                               true};
    EXPECT_EQ(*items[1], expected);
    // The state follows the player: pause control while playing.
    const SessionState state = handler->sessionState();
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(state.processingState, ProcessingPhase::ready);
    EXPECT_EQ(state.controls[0].label, QStringLiteral("Pause"));
}

TEST_F(HandlerTest, PauseKeepsTheStreamLoadedStopForcesAReload) {
    handler->playStation(rock);
    handler->pause();
    EXPECT_FALSE(handler->wantPlaying);
    handler->playStation(rock);
    EXPECT_EQ(player->countCalls("setUrl"), 1) << "after pause the loaded stream is resumed";

    handler->stop();
    EXPECT_FALSE(handler->wantPlaying);
    EXPECT_FALSE(handler->loadedUrl());
    EXPECT_EQ(handler->url(), kRockUrl);
    handler->playStation(rock);
    EXPECT_EQ(player->countCalls("setUrl"), 2) << "after stop the stream is loaded afresh";
}

TEST_F(HandlerTest, StopPublishesAnIdleStateEvenWhenNothingPlayed) {
    std::vector<SessionState> states;
    auto sub = handler->playbackState().listen([&](const SessionState &s) { states.push_back(s); });
    states.clear();
    handler->stop();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().processingState, ProcessingPhase::idle);
    EXPECT_FALSE(states.back().playing);
}

TEST_F(HandlerTest, AStreamThatFailsToOpenArmsAOneSecondReconnect) {
    player->failingUrls.insert(kRockUrl);
    handler->playStation(rock);
    EXPECT_TRUE(handler->wantPlaying);
    EXPECT_FALSE(handler->loadedUrl());
    EXPECT_EQ(log.linesStartingWith("audio _start error: "),
              QStringList{"audio _start error: cannot open " + kRockUrl});
    EXPECT_TRUE(handler->reconnectPending());
    vt->advance(Millis(999));
    EXPECT_EQ(player->countCalls("setUrl"), 1);
    vt->advance(Millis(1));
    EXPECT_EQ(player->countCalls("setUrl"), 2);
}

TEST_F(HandlerTest, BackOffDoublesUpTo32SecondsAndResetsOnceReady) {
    player->failingUrls.insert(kRockUrl);
    handler->playStation(rock);
    advanceSeconds(100);
    // Loads at 0, then after 1, 2, 4, 8, 16, 32 and 32 s.
    EXPECT_EQ(loadTimes, (std::vector<qint64>{0, 1000, 3000, 7000, 15000, 31000, 63000, 95000}));
    EXPECT_EQ(handler->reconnectAttempts(), 6);

    player->failingUrls.clear();
    advanceSeconds(27);  // the next try at 127 s opens the stream
    EXPECT_EQ(loadTimes.back(), 127000);
    EXPECT_EQ(handler->reconnectAttempts(), 0) << "a ready playing report resets the counter";

    loadTimes.clear();
    player->dropStream();
    advanceSeconds(5);
    EXPECT_EQ(loadTimes, (std::vector<qint64>{128000})) << "the first dropout after playing waits 1 s again";
}

TEST_F(HandlerTest, AStreamThatKeepsDroppingBeforeReadyBacksOff) {
    player->phaseAfterLoad = ProcessingPhase::buffering;  // never becomes ready
    handler->playStation(rock);
    for (int i = 0; i < 4; ++i) {
        player->dropStream();
        const auto before = loadTimes.size();
        while (loadTimes.size() == before && elapsedMs() < 60000) vt->advance(Millis(100));
    }
    // Dropped at 0 each time the reload happened: waits of 1, 2, 4 and 8 s.
    EXPECT_EQ(loadTimes, (std::vector<qint64>{0, 1000, 3000, 7000, 15000}));
}

TEST_F(HandlerTest, AFaultIsRetriedForEverARefusalStopsAndTellsTheListener) {
    struct Case {
        const char *why;
        QString url;
        FailureKind kind;
        bool whilePlaying;                // the failure comes as an error of a stream that played
        std::vector<qint64> loads;        // load times over the first 200 s
        std::optional<qint64> stoppedAt;  // when the handler gave up; none: still retrying
    };
    const QString ftp = QStringLiteral("ftp://stream.test/rock.mp3");
    const std::vector<qint64> backOff = {0, 1000, 3000, 7000, 15000, 31000, 63000, 95000, 127000, 159000, 191000};
    const Case cases[] = {
        {"a network fault keeps the back-off", kRockUrl, FailureKind::fault, false, backOff, std::nullopt},
        {"a scheme that is not played stops at once", ftp, FailureKind::refused, false, {}, 0},
        {"a refused certificate stops at once", kRockUrl, FailureKind::refused, false, {0}, 0},
        {"a 404 is retried for two minutes",
         kRockUrl,
         FailureKind::unavailable,
         false,
         {0, 1000, 3000, 7000, 15000, 31000, 63000, 95000, 127000},
         127000},
        {"a refusal of a stream that played stops too", kRockUrl, FailureKind::refused, true, {0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        auto fake = std::make_unique<FakeAudioPlayer>();
        FakeAudioPlayer &p = *fake;
        TamselAudioHandler h(AudioHandlerDeps{std::move(fake), vt, vt.get(), &session, &lifecycle, kLogo});
        const QDateTime begin = vt->now();
        std::vector<qint64> loads;
        std::vector<StreamRefusal> refusals;
        const Subscription loading = p.phases().listen([&](const ProcessingPhase &phase) {
            if (phase == ProcessingPhase::loading) loads.push_back(begin.msecsTo(vt->now()));
        });
        const Subscription told = h.streamRefusals().listen([&](const StreamRefusal &r) { refusals.push_back(r); });
        Station s = rock;
        s.streamUrl = c.url;
        p.failingKind = c.kind;
        if (c.whilePlaying) {
            h.playStation(s);
            p.pushError(2, QStringLiteral("TLS: certificate of stream.test refused (expired)"), c.kind);
        } else {
            p.failingUrls.insert(c.url);
            h.playStation(s);
        }
        std::optional<qint64> stoppedAt;
        for (qint64 ms = 0; ms <= 200'000; ms += 1000) {
            if (!stoppedAt && !h.wantPlaying) stoppedAt = ms;
            vt->advance(Millis(1000));
        }
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(stoppedAt, c.stoppedAt);
        EXPECT_EQ(h.reconnectPending(), !c.stoppedAt);
        ASSERT_EQ(refusals.size(), c.stoppedAt ? 1u : 0u);
        if (c.stoppedAt) {
            EXPECT_EQ(refusals[0].station.id, QStringLiteral("rock"));
            EXPECT_EQ(refusals[0].kind, c.kind);
            EXPECT_EQ(h.sessionState().processingState, ProcessingPhase::idle);
            EXPECT_EQ(log.linesStartingWith("stream refused: ").size(), 1);
        }
    }
}

TEST_F(HandlerTest, SoundBetweenRefusalsStartsThePatienceAfresh) {
    // Unavailable from 0 s, playing from 127 s, unavailable again from 131 s: the patience counts
    // from the second refusal, so the handler still retries at 190 s and stops at 257 s.
    player->failingKind = FailureKind::unavailable;
    player->failingUrls.insert(kRockUrl);
    handler->playStation(rock);
    advanceSeconds(100);
    player->failingUrls.clear();
    advanceSeconds(30);
    ASSERT_TRUE(handler->player().playing());
    player->failingUrls.insert(kRockUrl);
    player->dropStream();
    advanceSeconds(60);
    EXPECT_TRUE(handler->wantPlaying);
    EXPECT_TRUE(handler->reconnectPending());
    EXPECT_TRUE(log.linesStartingWith("stream refused: ").isEmpty());
    advanceSeconds(110);
    EXPECT_FALSE(handler->wantPlaying);
    EXPECT_EQ(log.linesStartingWith("stream refused: "),
              QStringList{"stream refused: " + kRockUrl + " (unavailable for 126 s)"});
}

TEST_F(HandlerTest, ADropoutFollowedByAnErrorArmsOneReconnect) {
    handler->playStation(rock);
    player->dropStream();
    player->pushError(7, QStringLiteral("broken pipe"));
    EXPECT_EQ(log.linesStartingWith("stream error: "), QStringList{"stream error: 7 broken pipe"});
    EXPECT_EQ(vt->pendingTimers(), 1);
    advanceSeconds(10);
    EXPECT_EQ(player->countCalls("setUrl"), 2);
    EXPECT_EQ(loadTimes.back(), 1000);
}

// A dropout is one line when the sound goes and one when it is back, with the time between, however
// many attempts it took; a stream that never played, or a pause during the dropout, logs neither.
TEST_F(HandlerTest, ADropoutLogsOneLineWhenTheSoundGoesAndOneWhenItIsBack) {
    const QString dropped = "stream dropped: " + kRockUrl;
    player->failingUrls.insert(kRockUrl);
    handler->playStation(rock);
    advanceSeconds(4);
    EXPECT_TRUE(log.linesStartingWith("stream ").isEmpty()) << "never played: no dropout";

    player->failingUrls.clear();
    advanceSeconds(10);
    ASSERT_TRUE(handler->player().playing());
    log.clear();
    player->failingUrls.insert(kRockUrl);
    player->dropStream();
    advanceSeconds(4);  // attempts after 1 and 2 s fail
    player->failingUrls.clear();
    advanceSeconds(4);  // the attempt at 7 s plays
    EXPECT_EQ(log.linesStartingWith("stream "), (QStringList{dropped, "stream back: " + kRockUrl + " after 7.0 s"}));

    log.clear();
    player->dropStream();
    handler->pause();
    handler->playStation(rock);
    EXPECT_EQ(log.linesStartingWith("stream "), QStringList{dropped}) << "the pause ended the dropout";
}

TEST_F(HandlerTest, PauseOrStopCancelAnArmedReconnect) {
    for (bool useStop : {false, true}) {
        handler->playStation(rock);
        player->dropStream();
        ASSERT_TRUE(handler->reconnectPending());
        useStop ? handler->stop() : handler->pause();
        EXPECT_FALSE(handler->reconnectPending());
        const int loads = player->countCalls("setUrl");
        advanceSeconds(120);
        EXPECT_EQ(player->countCalls("setUrl"), loads) << (useStop ? "stop" : "pause");
    }
}

TEST_F(HandlerTest, AStreamThatEndedWhilePausedIsLoadedAfresh) {
    handler->playStation(rock);
    player->dropStream();
    handler->pause();
    handler->playStation(rock);
    EXPECT_EQ(player->countCalls("setUrl"), 2);
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(player->phase(), ProcessingPhase::ready);
}

TEST_F(HandlerTest, AReconnectThatFindsThePlayerBusyDoesNothing) {
    handler->playStation(rock);
    player->pushError(1, QStringLiteral("hiccup"));  // arms a reconnect while the stream still plays
    advanceSeconds(5);
    EXPECT_EQ(player->countCalls("setUrl"), 1);
    EXPECT_FALSE(handler->reconnectPending()) << "no new timer until the next dropout";
}

TEST_F(HandlerTest, PausingWhileTheStreamLoadsKeepsItSilent) {
    player->holdLoads = true;
    handler->playStation(rock);
    handler->pause();
    player->completeLoad();
    EXPECT_EQ(player->countCalls("play"), 0);
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(handler->starting());
}

TEST_F(HandlerTest, OverlappingStartsEndWithTheLastStation) {
    player->holdLoads = true;
    handler->playStation(rock);
    handler->playStation(jazz);  // the newer load replaces the older one
    EXPECT_TRUE(handler->starting());
    player->completeLoad();
    EXPECT_EQ(handler->loadedUrl(), kJazzUrl);
    EXPECT_EQ(handler->url(), kJazzUrl);
    EXPECT_TRUE(player->playing());
    EXPECT_FALSE(handler->starting());
    EXPECT_EQ(log.linesStartingWith("audio _start error: "), QStringList{}) << "a replaced load is no failure";
    advanceSeconds(5);
    EXPECT_EQ(player->countCalls("setUrl"), 2);
}

// Switching stations quickly replaces one load after the other: none of that is an error, a
// dropout or a reason to reconnect, and the last station plays.
TEST_F(HandlerTest, QuickSwitchesAreNeitherErrorsNorADropout) {
    handler->playStation(jazz);
    ASSERT_TRUE(player->playing());
    player->holdLoads = true;
    for (int i = 0; i < 20; ++i) {
        handler->playStation(i % 2 == 0 ? rock : jazz);
        vt->advance(Millis(150));
    }
    player->completeLoad();
    EXPECT_EQ(handler->url(), kJazzUrl);
    EXPECT_EQ(handler->loadedUrl(), kJazzUrl);
    EXPECT_EQ(player->calls.filter(QStringLiteral("setUrl")).last(), "setUrl " + kJazzUrl) << "the right station";
    EXPECT_TRUE(player->playing());
    // A stop while a station loads is the listener's choice as well.
    handler->playStation(rock);
    handler->stop();
    handler->playStation(jazz);
    player->completeLoad();
    advanceSeconds(60);
    EXPECT_EQ(log.linesStartingWith("audio _start error: "), QStringList{});
    EXPECT_EQ(log.linesStartingWith("stream "), QStringList{});
    EXPECT_EQ(player->countCalls("setUrl"), 23) << "no reconnects";
    EXPECT_TRUE(player->playing());
}

// A start that gives no sound (an answer that is no audio, a player that never leaves loading or
// buffering) is a failed attempt after 8 s: logged with its reason and retried with the back-off.
TEST_F(HandlerTest, AStartThatGivesNoSoundFailsAfterEightSecondsAndBacksOff) {
    struct Case {
        const char *why;
        bool holdLoads;
        ProcessingPhase phaseAfterLoad;
        const char *state;
    } cases[] = {{"the load never completes", true, ProcessingPhase::ready, "loading"},
                 {"loaded, never ready", false, ProcessingPhase::buffering, "buffering"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        loadTimes.clear();
        log.clear();
        start = vt->now();
        player->holdLoads = c.holdLoads;
        player->phaseAfterLoad = c.phaseAfterLoad;
        handler->playStation(rock);
        advanceSeconds(30);
        // Given up after 8 s each time, then 1, 2 and 4 s of back-off.
        EXPECT_EQ(loadTimes, (std::vector<qint64>{0, 9000, 19000}));
        const QString failed =
            "audio _start error: no audio for 8 s (" + QString::fromLatin1(c.state) + "): " + kRockUrl;
        EXPECT_EQ(log.linesStartingWith("audio _start error: "), (QStringList{failed, failed, failed}));
        EXPECT_EQ(log.linesStartingWith("stream "), QStringList{}) << "it never played: no dropout";
        EXPECT_EQ(MprisService::playbackStatusOf(handler->sessionState()), QStringLiteral("Stopped"));

        player->holdLoads = false;
        player->phaseAfterLoad = ProcessingPhase::ready;
        advanceSeconds(2);  // the attempt at 31 s plays
        EXPECT_TRUE(player->playing());
        EXPECT_EQ(handler->reconnectAttempts(), 0);
        handler->stop();
    }
}

// Silence while the player believes it plays (its queue ran dry, noise in the stream, a decoder
// that gives nothing, seen as an audio position that stands still) is a stall: a short one resumes
// in place, one of 4 s is logged and reconnected, so the listener is never long behind live, and
// the media session does not say "Playing" through it.
TEST_F(HandlerTest, SilenceWhilePlayingIsAStallThatReconnectsAfterFourSeconds) {
    const QString dropped = "stream dropped: " + kRockUrl;
    struct Case {
        const char *why;
        std::function<void()> silence;
        std::function<void()> sound;
        const char *state;
    };
    const Case cases[] = {
        {"the queue ran dry", [&] { player->setState(true, ProcessingPhase::buffering); },
         [&] { player->setState(true, ProcessingPhase::ready); }, "buffering"},
        {"the audio position stands still", [] {}, [&] { player->pos += Millis(1000); },
         "the audio position stands still"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        handler->playStation(rock);
        ASSERT_TRUE(player->playing());
        // The position moves on while sound flows.
        auto playFor = [&](int seconds, bool sound) {
            for (int i = 0; i < seconds * 10; ++i) {
                if (sound && i % 10 == 0) player->pos += Millis(1000);
                vt->advance(Millis(100));
            }
        };
        playFor(3, true);
        log.clear();
        const int loads = player->countCalls("setUrl");

        c.silence();
        playFor(2, false);
        c.sound();
        playFor(3, true);
        EXPECT_EQ(log.lines(), QStringList{}) << "a short silence resumes in place";
        EXPECT_EQ(player->countCalls("setUrl"), loads);

        c.silence();
        playFor(3, false);
        EXPECT_EQ(MprisService::playbackStatusOf(handler->sessionState()), QStringLiteral("Paused"));
        EXPECT_EQ(log.lines(), QStringList{});
        // Given up 4 s after the sound went (a position is checked once a second).
        for (int i = 0; i < 30 && log.lines().size() < 2; ++i) vt->advance(Millis(100));
        ASSERT_EQ(log.lines().size(), 2) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.lines()[0].startsWith("stream error: no audio for 4 s (" + QString::fromLatin1(c.state) + ")"))
            << log.lines()[0].toStdString();
        EXPECT_EQ(log.lines()[1], dropped);
        playFor(2, true);  // the reconnect 1 s later plays from the live edge
        EXPECT_EQ(player->countCalls("setUrl"), loads + 1);
        EXPECT_EQ(MprisService::playbackStatusOf(handler->sessionState()), QStringLiteral("Playing"));
        ASSERT_EQ(log.lines().size(), 3);
        EXPECT_TRUE(log.lines()[2].startsWith("stream back: " + kRockUrl + " after 5."))
            << log.lines()[2].toStdString();
        handler->stop();
    }
}

TEST_F(HandlerTest, InterruptionsResumeByTheirAgeWhenTheWindowReturns) {
    struct Case {
        int secondsAway;
        bool resumes;
        bool reloads;
    } cases[] = {{5, true, false}, {60, true, true}, {180, true, true}, {200, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.secondsAway);
        handler->playStation(rock);
        const int loads = player->countCalls("setUrl");
        session.interrupt(InterruptionType::pause);
        EXPECT_FALSE(player->playing());
        EXPECT_TRUE(handler->wantPlaying) << "only the player is paused";
        EXPECT_TRUE(handler->interrupted());
        session.interrupt(InterruptionType::pause, /*begin=*/false);  // the end does not resume
        EXPECT_FALSE(player->playing());

        advanceSeconds(c.secondsAway);
        lifecycle.notifyResumed();
        EXPECT_EQ(player->playing(), c.resumes);
        EXPECT_EQ(player->countCalls("setUrl") - loads, c.reloads ? 1 : 0);
        EXPECT_FALSE(handler->interrupted());
        lifecycle.notifyResumed();  // nothing left to resume
        EXPECT_EQ(player->countCalls("setUrl") - loads, c.reloads ? 1 : 0);
        handler->stop();
    }
}

// After a long outage the back-off waits 32 s between attempts; the network coming back brings the
// waiting attempt forward, and the back-off goes on from where it was if that one fails too.
// A silence that an interruption or the end of the stream follows is theirs to handle: no stall
// is logged, and nothing reloads but the one reconnect of a dropout.
TEST_F(HandlerTest, ASilenceThatAnInterruptionOrADropFollowsIsLeftToThem) {
    struct Case {
        const char *why;
        std::function<void()> next;
        int reloads;
    };
    const Case cases[] = {
        {"interruption", [&] { session.interrupt(InterruptionType::pause); }, 0},
        {"the stream ends, its reconnect loads slowly",
         [&] {
             player->holdLoads = true;
             player->dropStream();
         },
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        handler->playStation(rock);
        const int loads = player->countCalls("setUrl");
        log.clear();
        player->setState(true, ProcessingPhase::buffering);
        advanceSeconds(2);
        c.next();
        advanceSeconds(5);  // short of the reconnect's own wait for sound
        EXPECT_EQ(log.linesStartingWith("stream error: "), QStringList{});
        EXPECT_EQ(player->countCalls("setUrl") - loads, c.reloads);
        handler->stop();
        player->holdLoads = false;
    }
}

TEST_F(HandlerTest, TheNetworkComingBackCutsTheBackOffShort) {
    lifecycle.notifyNetworkBack();  // nothing waits: nothing to do
    EXPECT_EQ(player->calls, QStringList{});
    player->failingUrls.insert(kRockUrl);
    handler->playStation(rock);
    advanceSeconds(70);  // loads at 0, 1, 3, 7, 15, 31 and 63 s; the next waits until 95 s
    ASSERT_EQ(loadTimes.back(), 63000);
    player->failingUrls.clear();
    const auto loads = loadTimes.size();
    lifecycle.notifyNetworkBack();
    vt->advance(Millis(1000));
    ASSERT_EQ(loadTimes.size(), loads + 1);
    EXPECT_GE(loadTimes.back(), 70000);
    EXPECT_LT(loadTimes.back(), 71000);
    EXPECT_TRUE(player->playing());

    handler->pause();
    lifecycle.notifyNetworkBack();
    advanceSeconds(60);
    EXPECT_FALSE(player->playing()) << "a pause is the listener's choice";
}

TEST_F(HandlerTest, DuckingChangesNothing) {
    handler->playStation(rock);
    session.interrupt(InterruptionType::duck);
    EXPECT_TRUE(player->playing());
    EXPECT_FALSE(handler->interrupted());
}

TEST_F(HandlerTest, BecomingNoisyPausesForGoodWheneverTheListenerWantsSound) {
    session.becomeNoisy();  // nothing plays: nothing to do
    EXPECT_EQ(player->countCalls("pause"), 0);
    // Sound must never come back on the speakers unasked: not by a reconnect, not by the resume
    // after an interruption.
    struct Case {
        const char *why;
        std::function<void()> situation;
    };
    const Case cases[] = {
        {"playing", [] {}},
        {"reconnect pending",
         [&] {
             player->dropStream();
             ASSERT_TRUE(handler->reconnectPending());
         }},
        {"interrupted, waiting to resume",
         [&] {
             session.interrupt(InterruptionType::pause);
             ASSERT_TRUE(handler->interrupted());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        handler->playStation(rock);
        c.situation();
        ASSERT_TRUE(handler->wantPlaying);
        session.becomeNoisy();
        const qsizetype mark = player->calls.size();
        EXPECT_FALSE(handler->wantPlaying);
        EXPECT_FALSE(handler->reconnectPending());
        EXPECT_FALSE(handler->interrupted());
        advanceSeconds(5);  // past the first back-off delay, inside the quick-resume window
        lifecycle.notifyResumed();
        advanceSeconds(60);  // past the longest back-off delay, inside the resume window
        lifecycle.notifyResumed();
        EXPECT_FALSE(player->playing());
        EXPECT_EQ(player->calls.mid(mark), QStringList{}) << "nothing loads or plays again";
        handler->stop();
    }
}

TEST_F(HandlerTest, WhatEscapesAPauseTheHandlerStartsItselfIsLogged) {
    // A player that refuses the pause: the pause runs inside a task nobody awaits. (A report
    // listener that throws no longer gets this far: its stream logs it.)
    struct Case {
        const char *why;
        std::function<void()> event;
        QString logged;
    };
    const Case cases[] = {
        {"interruption", [&] { session.interrupt(InterruptionType::pause); },
         "audio interruption error: pause refused"},
        {"becoming noisy", [&] { session.becomeNoisy(); }, "audio noisy error: pause refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        player->pauseError.reset();
        handler->playStation(rock);
        ASSERT_TRUE(player->playing());
        log.clear();
        player->pauseError = QStringLiteral("pause refused");
        const qsizetype mark = player->calls.size();
        c.event();
        EXPECT_EQ(player->calls.mid(mark), QStringList{"pause"});
        EXPECT_EQ(log.lines(), QStringList{c.logged});
    }
}

TEST_F(HandlerTest, NowPlayingPublishesOnlyRealChanges) {
    struct Step {
        std::optional<QString> title, artist;
        const char *expectTitle;  // nullptr: nothing published
        const char *expectArtist;
    } beforeStation[] = {
        {QStringLiteral("Hit"), std::nullopt, "Hit", "Tamsel FM"},
        {QStringLiteral("Hit"), std::nullopt, nullptr, nullptr},  // same again
        {QStringLiteral("   "), QStringLiteral("Nena"), nullptr, nullptr},
        {std::nullopt, QStringLiteral("Nena"), nullptr, nullptr},
    };
    for (const auto &s : beforeStation) {
        const auto before = items.size();
        handler->updateNowPlaying(s.title, s.artist);
        if (!s.expectTitle) {
            EXPECT_EQ(items.size(), before);
            continue;
        }
        ASSERT_EQ(items.size(), before + 1);
        EXPECT_EQ(items.back()->title, QString::fromUtf8(s.expectTitle));
        EXPECT_EQ(items.back()->artist, QString::fromUtf8(s.expectArtist));
        EXPECT_EQ(items.back()->id, QStringLiteral("tamsel"));
        EXPECT_EQ(items.back()->album, QStringLiteral("Tamsel FM"));
        EXPECT_FALSE(items.back()->genre);
    }

    handler->playStation(rock);
    handler->updateNowPlaying(QStringLiteral(" 99 Luftballons "), QStringLiteral(" Nena "));
    handler->updateNowPlaying(QStringLiteral("99 Luftballons"), QStringLiteral("Nena"));
    const SessionItem expected{kRockUrl,
                               QStringLiteral("99 Luftballons"),
                               QStringLiteral("Rock"),
                               QStringLiteral("Nena · Rock · Tamsel FM"),
                               QStringLiteral("Rock & Pop"),
                               kLogo,
                               true,
                               true};
    EXPECT_EQ(*items.back(), expected);
    EXPECT_EQ(items.size(), 4u);  // initial, "Hit", station, track
}

TEST_F(HandlerTest, TheSessionsPlayRequestResumesTheCurrentStation) {
    handler->play();  // no station yet: nothing to resume
    EXPECT_TRUE(player->calls.isEmpty());
    handler->playStation(rock);
    handler->pause();
    handler->play();
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(handler->wantPlaying);
    EXPECT_EQ(player->countCalls("setUrl"), 1);
}

TEST_F(HandlerTest, FailuresOfReportsAndSessionAreLoggedOnly) {
    player->pushReportError(QStringLiteral("decoder gone"));
    EXPECT_EQ(log.linesStartingWith("playerState error: "), QStringList{"playerState error: decoder gone"});

    FakeAudioSession broken;
    broken.subscribeError = QStringLiteral("no session");
    TamselAudioHandler other(
        AudioHandlerDeps{std::make_unique<FakeAudioPlayer>(), vt, vt.get(), &broken, &lifecycle, kLogo});
    EXPECT_EQ(log.linesStartingWith("AudioSession handlers failed: "),
              QStringList{"AudioSession handlers failed: no session"});
    // Playback works without them.
    other.playStation(rock);
    EXPECT_TRUE(other.player().playing());
}

TEST_F(HandlerTest, VolumeGoesToThePlayer) {
    handler->setVolume(0.25);
    EXPECT_EQ(player->volume, 0.25);
}

}  // namespace
}  // namespace tamsel
