// The tuner screen on offscreen widgets: what the signal window shows as the dial turns, the
// desktop input (keys, mouse, wheel), the dial's accessible state, closing; and its wiring to the
// mini player bar (tune-in plays through the bar, closing leaves playback alone). Frames are
// stepped by hand and timers run in virtual time.
#include "fake_playback.h"
#include "live/live_radio_service.h"
#include "platform/debug_log.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_http_client.h"
#include "platform/haptics.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "platform/virtual_time.h"
#include "radio/mini_player_bar.h"
#include "radio/station_art.h"
#include "radio_world.h"
#include "recording_haptics.h"
#include "tuner/secret_tuner_screen.h"
#include "tuner/tuner_paint.h"
#include "ui/controls/tappable.h"
#include "ui/frame_clock.h"
#include "ui/page_stack.h"
#include "ui/window_timing.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace tamsel {
namespace {

// Builds one station. The name comes from the id with its first letter raised ("pop" gives "Pop").
// The test is whether listeners holds a value, not how big it is, so a count of 0 would still give
// a station with status and a nowPlaying line; std::nullopt leaves both unset.
TunerStation tuner(const char *id, bool available, std::optional<std::int64_t> listeners, const char *label) {
    TunerStation s;
    s.id = QString::fromUtf8(id);
    s.name = s.id.left(1).toUpper() + s.id.mid(1);
    s.genre = QStringLiteral("Genre");
    s.available = available;
    s.statusLabel = QString::fromUtf8(label);
    s.listeners = listeners;
    if (listeners) s.nowPlaying = QStringLiteral("Queen – Bohemian Rhapsody");
    s.accent = QColor(Qt::cyan);
    return s;
}

// Four stations at 88.6, 93.9, 99.1 and 104.4 MHz.
std::vector<TunerStation> fourStations() {
    // No frequency is given here: the stations take their places on the scale by their order. The
    // places are even steps from 88.6 to 104.4, (104.4 - 88.6) / 3 = 5.27, rounded to tenths, so
    // adding or reordering entries shifts the numbers the tests expect.
    return {
        tuner("pop", true, 4, "Auf Sendung"),              // live and available
        tuner("rock", false, std::nullopt, "Wartung"),     // no status, not available
        tuner("soon", false, 2, "Bald auf Sendung"),       // live, not available
        tuner("jazz", true, std::nullopt, "Auf Sendung"),  // available, no status
    };
}

// The screen alone in a window, with a callback that merely records which station was tuned. Tests
// drive it through key(), mouse() and frames(), or set the frequency on the model directly.
class TunerScreenTest : public ::testing::Test {
protected:
    TunerScreenTest() {
        setAppHaptics(&haptics);
        // The width matters: the scale shows 7 MHz across it, so every pixel distance in the drag
        // and wheel tests depends on 1280.
        window.resize(1280, 720);
        screen = new SecretTunerScreen(
            fourStations(), [this](const TunerStation &s) { tuned.push_back(s.id); }, time, &window);
        screen->setGeometry(window.rect());
        window.show();
        // Frames come from frames() below, not from the window's clock.
        screen->frameTicker()->stop();
        // Starts the frame time at 0, where now starts too, so the first step of frames() is 16 ms
        // later.
        screen->frame(Millis(0));
    }
    // Takes back the pointer to haptics before that member is destroyed, so no later test reaches
    // a dead object through it.
    ~TunerScreenTest() override { setAppHaptics(nullptr); }

    // Frames of 16 ms over ms, with the timers of virtual time between them.
    void frames(int ms) {
        // Rounds up to whole frames: 112 is exactly 7 steps, but 300 runs 19 steps, 304 ms. Tests
        // that compare exact fade values therefore use multiples of 16.
        for (int i = 0; i < ms; i += 16) {
            now += Millis(16);
            // Timers due at this moment fire before the frame is drawn, so a frame already sees
            // what they changed. now carries on from one call to the next.
            time->advance(Millis(16));
            screen->frame(now);
        }
    }
    // Sends the key straight to the dial, whether or not it has the focus.
    void key(int k) { QTest::keyClick(screen->dial(), static_cast<Qt::Key>(k)); }
    TunerModel &model() { return screen->model(); }
    QString shown() { return screen->signalWindow()->identity(); }
    // Asks whether the button is hidden relative to the screen, so the answer does not depend on
    // the window being shown.
    bool buttonShown() { return screen->tuneInButton()->isVisibleTo(screen); }

    // ms is the event's own timestamp, apart from now and from virtual time. The tests make a drag
    // slow or fast through it alone, without running frames in between.
    void mouse(QEvent::Type type, double x, qint64 ms) {
        const QPointF pos(x, 60);
        // As Qt reports it, a move names no button of its own but has the left one held; a release
        // names the left button with none held any more.
        QMouseEvent event(type, pos, screen->dial()->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(static_cast<quint64>(ms));
        QApplication::sendEvent(screen->dial(), &event);
    }

    RecordingHaptics haptics;
    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    QWidget window;
    // Owned by window as its child, so it is not deleted here. window is declared after time and
    // haptics and is therefore destroyed before them.
    SecretTunerScreen *screen = nullptr;
    std::vector<QString> tuned;
    Millis now{0};
};

TEST_F(TunerScreenTest, TheSignalWindowAndTheButtonFollowTheLock) {
    EXPECT_EQ(model().freq(), 88.6);
    // About 182.86 px for each MHz.
    EXPECT_EQ(model().pxPerMhz(), 1280.0 / 7);
    EXPECT_EQ(shown(), QStringLiteral("st_pop"));
    EXPECT_EQ(screen->tuneInText(), QStringLiteral("POP EINSCHALTEN"));

    // identity and button are separate columns because a lock alone does not bring up the button:
    // a station must also be available.
    struct Case {
        const char *why;
        double freq;
        QString identity;
        bool button;
        QString state;  // the station card's state line
    };
    const Case cases[] = {
        {"live and available", 88.6, "st_pop", true, "EINGERASTET"},
        {"between two stations", 91.0, "static", false, ""},
        {"no status: its label, no button", 93.9, "st_rock", false, "WARTUNG"},
        {"live but not available: no button", 99.1, "st_soon", false, "EINGERASTET"},
        {"available without status: a button", 104.4, "st_jazz", true, "AUF SENDUNG"},
        {"the ghost", 107.9, "ghost", false, ""},
        {"the bottom of the scale", 87.5, "static", false, ""},
    };
    // No frames run in this loop: the identity and the button must follow setFreq() at once, even
    // though the picture fades later.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        model().setFreq(c.freq);
        EXPECT_EQ(shown(), c.identity);
        EXPECT_EQ(buttonShown(), c.button);
        // The rows with an empty state are the places without a station; their state would be
        // compared only if a station were locked there after all.
        if (const TunerStation *s = model().lockedStation()) {
            EXPECT_EQ(stationCardState(*s), c.state);
        }
    }
}

// Follows the opacities of the layers, oldest first, through a change that is interrupted by
// another one. Each layer gains or loses 1/260 for each millisecond.
TEST_F(TunerScreenTest, ContentsCrossFadeOver260Ms) {
    using Layers = std::vector<std::pair<QString, double>>;
    // Right after the change, before any frame, the old contents are still full and the new ones
    // stand at 0.
    model().setFreq(91.0);
    EXPECT_EQ(screen->signalWindow()->layers(), (Layers{{"st_pop", 1.0}, {"static", 0.0}}));
    frames(112);
    const Layers part = screen->signalWindow()->layers();
    ASSERT_EQ(part.size(), 2u);
    EXPECT_NEAR(part[0].second, 1 - 112 / 260.0, 1e-9);
    EXPECT_NEAR(part[1].second, 112 / 260.0, 1e-9);
    // Straight on to the next station: the older contents fade out from where they are.
    model().setFreq(93.9);
    // The static had reached 112/260 = 0.43 and loses as much in these 112 ms, so it is dropped.
    // Pop goes from 0.57 to 0.14, and rock rises to 0.43.
    frames(112);
    const Layers three = screen->signalWindow()->layers();
    ASSERT_EQ(three.size(), 2u) << "the static had less to lose and has gone";
    EXPECT_EQ(three[0].first, QStringLiteral("st_pop"));
    EXPECT_NEAR(three[0].second, 1 - 224 / 260.0, 1e-9);
    EXPECT_EQ(three[1].first, QStringLiteral("st_rock"));
    EXPECT_NEAR(three[1].second, 112 / 260.0, 1e-9);
    // With the 112 ms before, rock has had 272 ms, more than the 260 it needs.
    frames(160);
    EXPECT_EQ(screen->signalWindow()->layers(), (Layers{{"st_rock", 1.0}}));
    EXPECT_FALSE(screen->signalWindow()->animates()) << "a station card stands still";
    model().setFreq(107.9);
    frames(300);
    EXPECT_TRUE(screen->signalWindow()->animates()) << "the ghost card blinks";
}

TEST_F(TunerScreenTest, ArrowKeysStepAndSettleAsAReleaseWould) {
    key(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(model().freq(), 88.7);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(model().freq(), 88.9);
    EXPECT_TRUE(screen->dial()->isNudging());
    // 24 frames, just short of the 400 ms pause that ends a run of keys. The 32 ms below bring it
    // to 416.
    frames(384);
    EXPECT_TRUE(screen->dial()->isNudging()) << "no key for less than 400 ms";
    EXPECT_FALSE(model().isMoving());
    frames(32);
    EXPECT_FALSE(screen->dial()->isNudging());
    EXPECT_TRUE(model().isMoving()) << "the snap springs back to the station 0.3 away";
    frames(1000);
    // Compared exactly: the spring has to end on the station's own frequency, not merely near it.
    EXPECT_EQ(model().freq(), 88.6);

    // Further away than 0.55: the dial stays where the keys left it.
    for (int i = 0; i < 6; ++i) key(Qt::Key_Right);
    // Six steps of 0.1 lead to 89.2, which is 0.6 from the station. The time is long enough for
    // the pause to end and for a snap to show, if there were one.
    frames(1500);
    EXPECT_DOUBLE_EQ(model().freq(), 89.2);
    key(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(model().freq(), 89.1);
}

TEST_F(TunerScreenTest, PageKeysGlideFromStationToStationAndEnterTunesIn) {
    key(Qt::Key_PageUp);
    frames(1000);
    EXPECT_EQ(model().freq(), 93.9);
    EXPECT_EQ(shown(), QStringLiteral("st_rock"));
    key(Qt::Key_Return);  // not available: no button, nothing to tune
    EXPECT_TRUE(tuned.empty());
    EXPECT_FALSE(screen->isClosing());
    key(Qt::Key_PageUp);
    // The first press aims at 99.1. Counted from where the dial stands, still near 93.9, the
    // second would aim at 99.1 again; counted from the goal, it aims at 104.4.
    key(Qt::Key_PageUp);  // a second press before the glide ends goes on from its goal
    frames(1000);
    EXPECT_EQ(model().freq(), 104.4);
    key(Qt::Key_PageUp);  // the last station: the ghost is left to be found
    frames(500);
    EXPECT_EQ(model().freq(), 104.4);
    key(Qt::Key_PageDown);
    frames(1000);
    EXPECT_EQ(model().freq(), 99.1);

    model().setFreq(104.4);
    // Drops the feedback from the turning above, so that the list compared below holds just what
    // Enter caused.
    haptics.kinds.clear();
    key(Qt::Key_Enter);
    EXPECT_EQ(tuned, std::vector<QString>{QStringLiteral("jazz")});
    EXPECT_EQ(haptics.kinds, std::vector<HapticKind>{HapticKind::medium});
    EXPECT_TRUE(screen->isClosing());
}

TEST_F(TunerScreenTest, TheButtonsTakeSpaceWhenLetGoAsEveryControlDoes) {
    // Jazz is available, so the tune-in button is there to take the focus.
    model().setFreq(104.4);
    frames(16);
    ASSERT_TRUE(buttonShown());
    // The tune-in button comes first and its Space is not released: the focus moves on to the
    // close button while the key is still down, and that must not count as a tap.
    for (Tappable *button : {screen->tuneInButton(), screen->closeButton()}) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyPress(button, Qt::Key_Space);
        EXPECT_FALSE(screen->isClosing()) << button->accessibleName().toStdString();
        EXPECT_TRUE(tuned.empty());
    }
    // Let go on the close button, it closes; the tune-in button, never let go, tuned nothing.
    QTest::keyRelease(screen->closeButton(), Qt::Key_Space);
    EXPECT_TRUE(screen->isClosing());
    EXPECT_TRUE(tuned.empty());
}

TEST_F(TunerScreenTest, EscapeClosesWithoutTuning) {
    // The dial stands on pop, which is available, so Enter would tune in here; Escape must not.
    key(Qt::Key_Escape);
    EXPECT_TRUE(screen->isClosing());
    EXPECT_TRUE(tuned.empty());
}

TEST_F(TunerScreenTest, AMouseDragTurnsTheScaleAndAFastReleaseFlings) {
    const double k = model().pxPerMhz();
    // Slow: moved 200 px to the left, held still, let go.
    mouse(QEvent::MouseButtonPress, 800, 1000);
    // Ends at x = 600 and 1200 ms. The release comes at 1400, so the 200 ms without movement leave
    // no speed for a fling.
    for (int i = 1; i <= 10; ++i) mouse(QEvent::MouseMove, 800 - 20 * i, 1000 + 20 * i);
    // Dragging left raises the frequency: 200 / 182.86 = 1.09, so 89.69, too far from 88.6 to
    // snap.
    EXPECT_NEAR(model().freq(), 88.6 + 200 / k, 1e-9);
    mouse(QEvent::MouseButtonRelease, 600, 1400);
    EXPECT_FALSE(model().isMoving()) << "held still before letting go; nothing within 0.55";

    // Fast: 40 px every 10 ms to the left, let go while moving: a fling upwards.
    const double start = model().freq();
    mouse(QEvent::MouseButtonPress, 800, 2000);
    // 240 px in 60 ms, 4 px per ms, with the release only 2 ms after the last move.
    for (int i = 1; i <= 6; ++i) mouse(QEvent::MouseMove, 800 - 40 * i, 2000 + 10 * i);
    mouse(QEvent::MouseButtonRelease, 560, 2062);
    EXPECT_EQ(model().motion(), TunerModel::Motion::fling);
    frames(300);
    // The drag itself accounts for 240 / k = 1.31 MHz; the fling must add more than 1 MHz to that.
    EXPECT_GT(model().freq(), start + 240 / k + 1);

    // A press that does not move does not stop the fling; a drag does.
    mouse(QEvent::MouseButtonPress, 500, 3000);
    EXPECT_EQ(model().motion(), TunerModel::Motion::fling);
    mouse(QEvent::MouseMove, 510, 3010);
    EXPECT_NE(model().motion(), TunerModel::Motion::fling);
    mouse(QEvent::MouseButtonRelease, 510, 3100);
}

TEST_F(TunerScreenTest, TheWheelTurnsTheDialAndSettles) {
    // pixel is what a touchpad reports, angle what a notched wheel reports, 120 to a notch. Each
    // call below fills one and leaves the other null.
    const auto wheel = [&](QPoint pixel, QPoint angle) {
        QWheelEvent event(QPointF(640, 60), QPointF(640, 60), pixel, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(screen->dial(), &event);
    };
    // Far from any station, so no snap interferes with the sums.
    model().setFreq(92.0);
    wheel({}, {0, 120});  // one notch up
    EXPECT_NEAR(model().freq(), 92.1, 1e-9);
    wheel({}, {0, -240});
    EXPECT_NEAR(model().freq(), 91.9, 1e-9);
    // 91 / 182.86 is about 0.5 MHz.
    wheel({-91, 0}, {});  // a touchpad swipe to the left raises, as a drag would
    EXPECT_NEAR(model().freq(), 91.9 + 91 / model().pxPerMhz(), 1e-9);
    // Just past the 400 ms pause, which ends a turn by wheel as it does one by keys.
    frames(416);
    EXPECT_FALSE(screen->dial()->isNudging());
}

TEST_F(TunerScreenTest, TheDialTellsAssistiveTechnologyItsFrequencyAndLock) {
    QAccessibleInterface *dial = QAccessible::queryAccessibleInterface(screen->dial());
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->role(), QAccessible::Slider);
    EXPECT_EQ(dial->text(QAccessible::Name), QStringLiteral("Skala 88,6 MHz, eingerastet: Pop"));
    ASSERT_TRUE(dial->valueInterface());
    EXPECT_DOUBLE_EQ(dial->valueInterface()->currentValue().toDouble(), 88.6);
    // The spoken name rounds to tenths with a decimal comma, as German writes it.
    model().setFreq(91.04);
    EXPECT_EQ(dial->text(QAccessible::Name), QStringLiteral("Skala 91,0 MHz, kein Signal"));
    model().setFreq(107.8);
    EXPECT_EQ(dial->text(QAccessible::Name), QStringLiteral("Skala 107,8 MHz, Geistersender"));
    // A screen reader can turn the dial as well as read it. The checks below rely on this having
    // moved the lock to Jazz.
    dial->valueInterface()->setCurrentValue(104.4);
    EXPECT_DOUBLE_EQ(model().freq(), 104.4);

    QAccessibleInterface *close = QAccessible::queryAccessibleInterface(screen->closeButton());
    EXPECT_EQ(close->role(), QAccessible::Button);
    EXPECT_EQ(close->text(QAccessible::Name), QStringLiteral("Skala schließen"));
    EXPECT_EQ(screen->closeButton()->toolTip(), QStringLiteral("Skala schließen"));
    QAccessibleInterface *tune = QAccessible::queryAccessibleInterface(screen->tuneInButton());
    EXPECT_EQ(tune->role(), QAccessible::Button);
    EXPECT_EQ(tune->text(QAccessible::Name), QStringLiteral("Jazz einschalten"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(screen->signalWindow())
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Jazz, Auf Sendung, 104,4 MHz")));
}

TEST_F(TunerScreenTest, NothingMovesTheDialAfterTheTunerClosed) {
    model().setFreq(96.0);
    mouse(QEvent::MouseButtonPress, 800, 1000);
    // To the right, so downwards: the 240 px take the dial from 96.0 to about 94.7 before the
    // fling goes on.
    for (int i = 1; i <= 6; ++i) mouse(QEvent::MouseMove, 800 + 40 * i, 1000 + 10 * i);
    mouse(QEvent::MouseButtonRelease, 1040, 1062);
    ASSERT_EQ(model().motion(), TunerModel::Motion::fling);
    // Four frames, so the fling is still under way when the tuner closes.
    frames(64);
    screen->closeButton()->tap();
    EXPECT_TRUE(screen->isClosing());
    const double at = model().freq();
    // Long enough for a fling, a snap or the pause after keys to have shown itself. The key
    // afterwards checks that input is refused too.
    frames(2000);
    key(Qt::Key_Right);
    EXPECT_EQ(model().freq(), at);
    EXPECT_FALSE(model().isMoving());
    EXPECT_FALSE(model().snapQueued());
}

// ---- opened by the mini player bar --------------------------------------------------------------

const QString kStations = QStringLiteral("/fm/api/stations");
const QString kStatuses = QStringLiteral("/api/stream/statuses");

// The real bar, service and handler over a fake player and fake HTTP, so a tune-in can be followed
// from the button to the player's calls. http, time and service come from RadioWorld.
class TunerFromTheBarTest : public ::testing::Test, protected RadioWorld {
protected:
    TunerFromTheBarTest() {
        // Must be in place before service->start() asks for the stations. The statuses name pop
        // alone, which leaves live without listeners; other paths get an empty list.
        http->setResponder([](const HttpRequest &r) {
            if (r.url.path() == kStations)
                return HttpResponse::answer(200, QStringLiteral(R"({"stations":[
                    {"id":"pop","name":"Pop","genre":"Charts","availability":"available","streamUrl":"https://s/pop"},
                    {"id":"rock","name":"Rock","genre":"Rock","availability":"maintenance","streamUrl":"https://s/rock"},
                    {"id":"live","name":"Live","genre":"Studio","availability":"available","streamUrl":"https://s/live"}]})"));
            if (r.url.path() == kStatuses)
                return HttpResponse::answer(
                    200, QStringLiteral(R"({"pop":{"listeners":4,"artist":"Queen","title":"Bohemian Rhapsody"}})"));
            return HttpResponse::answer(200, QStringLiteral("[]"));
        });
        // Also fills in player, the pointer through which the tests read the calls made.
        handler = handlerOnFakePlayer(time, &player);
        setAppHaptics(&haptics);
        setWindowTiming(&window, {time.get(), time});  // page transitions on virtual time
        window.resize(1000, 700);
        bar = new MiniPlayerBar(*service, audio, &window);
        bar->setGeometry(0, 600, 1000, 88);
        window.show();
        task = std::make_unique<QCoro::Task<>>(service->start());
    }
    ~TunerFromTheBarTest() override {
        setAppHaptics(nullptr);
        // Deleted by hand, while task, audio and handler still exist. Left to window as its child,
        // it would go only after task.
        delete bar;
    }

    // Opens the tuner as the bar does and returns the page on top, or null if that is no tuner.
    SecretTunerScreen *open() {
        bar->openSecretTuner();
        return qobject_cast<SecretTunerScreen *>(PageStack::of(bar)->top());
    }

    LogCapture log;
    RecordingHaptics haptics;
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<FmBaseHandler> handler;
    // Looks the handler up at each use instead of keeping a pointer to it.
    AudioLink audio{[this] { return handler.get(); }, [] { return AudioStatus{}; }};
    QWidget window;
    MiniPlayerBar *bar = nullptr;
    std::unique_ptr<QCoro::Task<>> task;
};

TEST_F(TunerFromTheBarTest, OpensOnASnapshotOfTheStationsAndTuneInPlaysThroughTheBar) {
    // No virtual time has passed: the stations are loaded as soon as start() returns.
    ASSERT_EQ(service->stations().size(), 3u);
    SecretTunerScreen *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(haptics.kinds, std::vector<HapticKind>{HapticKind::heavy});
    EXPECT_EQ(screen->geometry(), window.rect()) << "over the whole window";

    const std::vector<TunerStation> &st = screen->model().stations();
    ASSERT_EQ(st.size(), 3u);
    EXPECT_EQ(st[0].id, QStringLiteral("pop"));
    EXPECT_EQ(st[0].listeners, 4);
    EXPECT_EQ(st[0].nowPlaying, QStringLiteral("Queen – Bohemian Rhapsody"));
    EXPECT_EQ(st[0].accent, StationArt::of(QStringLiteral("pop")).primary);
    EXPECT_EQ(st[1].statusLabel, QStringLiteral("Wartung"));
    EXPECT_FALSE(st[1].available);
    EXPECT_FALSE(st[2].listeners) << "no status for this station";

    // The last station, available: tune in.
    screen->model().setFreq(104.4);
    // Forgets the heavy tick of opening, so that just the tune-in's own feedback remains.
    haptics.kinds.clear();
    screen->tuneInButton()->tap();
    EXPECT_EQ(haptics.kinds, std::vector<HapticKind>{HapticKind::medium}) << "no selection click from the bar";
    // Exactly one setUrl, with the address of the last station in the list.
    EXPECT_EQ(player->calls.filter(QStringLiteral("setUrl")), QStringList{QStringLiteral("setUrl https://s/live")});
    EXPECT_EQ(player->countCalls(QStringLiteral("play")), 1);
    EXPECT_EQ(service->selectedId(), QStringLiteral("live"));
    EXPECT_TRUE(handler->wantPlaying);
    EXPECT_EQ(bar->playState(), PlayState::playing);
    EXPECT_TRUE(screen->isClosing());
    // Turns null when the page is destroyed, so the wait below covers its deletion as well as its
    // leaving the stack.
    QPointer<SecretTunerScreen> gone(screen);
    ASSERT_TRUE(runUntil(*time, [&] { return PageStack::of(bar)->depth() == 0 && !gone; }));
}

TEST_F(TunerFromTheBarTest, TheCloseButtonLeavesPlaybackAlone) {
    bar->playStationById(QStringLiteral("pop"), false);
    // A copy of the calls so far; the comparison at the end then shows that neither opening nor
    // closing added one.
    const QStringList before = player->calls;
    SecretTunerScreen *screen = open();
    ASSERT_TRUE(runUntil(*time, [&] { return screen->isVisible(); })) << "the opening transition ends";
    // An available station other than the one playing, so a close that tuned in by mistake would
    // change both the calls and selectedId().
    screen->model().setFreq(104.4);
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->isClosing());
    ASSERT_TRUE(runUntil(*time, [&] { return PageStack::of(bar)->depth() == 0; }));
    EXPECT_EQ(player->calls, before);
    EXPECT_EQ(service->selectedId(), QStringLiteral("pop"));
    EXPECT_TRUE(handler->wantPlaying);
}

}  // namespace
}  // namespace tamsel
