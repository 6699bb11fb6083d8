// Wiring of the radio tab and the mini player bar on offscreen widgets: the live radio service on
// a fake HTTP client and virtual time, the audio handler on a fake player.
#include "async_wait.h"
#include "audio/fm_base_handler.h"
#include "audio/mpris_service.h"
#include "audio/private_bus.h"
#include "fake_playback.h"
#include "live/live_radio_service.h"
#include "platform/clipboard.h"
#include "platform/debug_log.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_http_client.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "platform/virtual_time.h"
#include "radio/mini_player_bar.h"
#include "radio/player_screen.h"
#include "radio/radio_panels.h"
#include "radio/station_card.h"
#include "radio_world.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/refresh_scroll_area.h"
#include "ui/controls/tappable.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/notices.h"
#include "ui/pulse_layer.h"
#include "ui/theme.h"
#include "ui/window_timing.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tamsel {
namespace {

// The responder looks answers up by URL path alone, so these strings are the keys of the answers
// map and also what the tests pass to requestCount(). A query string on a request plays no part in
// the lookup.
const QString kStations = QStringLiteral("/fm/api/stations");
const QString kStatuses = QStringLiteral("/api/stream/statuses");
const QString kSchedule = QStringLiteral("/fm/api/schedule");

// The order of the stations matters to many tests. "pop" comes first and is available, so it is
// the station selected at start. "rock" stands between two stations that can play, so next has to
// pass over it, and "soon" at the end makes next wrap round to "pop".
const char *kStationList = R"({"stations":[
    {"id":"pop","name":"Pop","genre":"Charts","availability":"available","streamUrl":"https://s/pop"},
    {"id":"rock","name":"Rock","genre":"Rock","availability":"maintenance","streamUrl":"https://s/rock"},
    {"id":"live","name":"Live","genre":"Studio","availability":"available","streamUrl":"https://s/live"},
    {"id":"soon","name":"Bald","genre":"Neu","availability":"coming_soon","streamUrl":"https://s/soon"}]})";

// RadioWorld brings the fake HTTP client, the virtual time and the service; the fixture adds the
// scripted answers, a handler on a fake player and the screen. Nothing is opened in the
// constructor, so a test can change answers, audioStatus or the player first and then call open().
class RadioScreenTest : public ::testing::Test, protected RadioWorld {
protected:
    RadioScreenTest() {
        answers[kStations] = HttpResponse::answer(200, QString::fromUtf8(kStationList));
        // The three odd shapes are deliberate: a listener count as a number, one as a string, and
        // a null status. "soon" is missing altogether. The header's total of 7 is the 4 of "pop"
        // plus the "3" of "live", so the string has to be read as a number too.
        answers[kStatuses] = HttpResponse::answer(
            200, QStringLiteral(R"({"pop":{"listeners":4,"artist":"Queen","title":"Bohemian Rhapsody"},
                                    "live":{"listeners":"3","stream_title":"Studio"},"rock":null})"));
        answers[kSchedule] = HttpResponse::answer(200, QStringLiteral("[]"));
        // The map is read anew for each request, so assigning to answers in the middle of a test
        // changes what the next poll gets. A path without an entry fails as a network error would,
        // with "no route", rather than with an HTTP status.
        http->setResponder([this](const HttpRequest &r) {
            return answers.value(r.url.path(), HttpResponse::failure(QStringLiteral("no route")));
        });
        AudioHandlerDeps deps;
        deps.artUri = QStringLiteral("https://s/logo.png");
        // Sets player to the fake behind this handler. Tests drive the stream through that pointer
        // and read the recorded commands from player->calls.
        handler = handlerOnFakePlayer(time, &player, std::move(deps));
        setAppClipboard(&clipboard);
    }
    // The screen goes first, while the service, the handler and the callbacks it uses are all
    // still whole. The clipboard is registered for the whole application, so the pointer to it has
    // to be cleared before the member it points to is destroyed.
    ~RadioScreenTest() override {
        screen.reset();
        setAppClipboard(nullptr);
    }

    // Builds and shows the tab. With the fixture's small answers the requests are answered at
    // once, so the cards exist when this returns and tests need no waiting. Tests that hold the
    // HTTP client or answer with thousands of stations have to complete or wait for the answers
    // themselves.
    PlayerScreen &open(QSize size = QSize(1280, 720)) {
        screen = std::make_unique<PlayerScreen>(*service, audio, [this] { ++weatherOpened; });
        // Set before show(), so that what the window times from its first moment on follows the
        // virtual clock and moves with time->advance().
        setWindowTiming(screen.get(), {time.get(), time});
        screen->resize(size);
        screen->show();
        return *screen;
    }
    // Null when the grid has no card for the id. In a long list that is also the case for a
    // station scrolled far out of view, so check the result before using it there.
    StationCard *card(const char *id) { return screen->grid()->cardFor(QString::fromUtf8(id)); }
    QString notice() { return NoticeHost::of(screen.get())->currentText(); }
    // Finds the first visible widget of type T with exactly this accessible name, or null. Hidden
    // widgets are passed over, so a null result also serves to assert that a control is not on
    // show.
    template <class T = Tappable>
    T *control(const QString &accessibleName) {
        for (T *w : screen->findChildren<T *>())
            if (w->accessibleName() == accessibleName && w->isVisible()) return w;
        return nullptr;
    }

    LogCapture log;
    QHash<QString, HttpResponse> answers;
    // Belongs to the handler made in the constructor. A test that replaces the handler gets a
    // second fake, and this pointer still means the first.
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<FmBaseHandler> handler;
    AudioStatus audioStatus;
    // The link holds functions, not a handler pointer or a copy of the status. Each call reads the
    // members as they are then, which is how the widgets can notice a replaced handler or a
    // changed audioStatus.
    AudioLink audio{[this] { return handler.get(); }, [this] { return audioStatus; }};
    FakeClipboard clipboard;
    // Declared after the handler, the clipboard and the link, so that even by member order it
    // would be destroyed before them.
    std::unique_ptr<PlayerScreen> screen;
    int weatherOpened = 0;
};

// Checks the mapping from a player report to the state on show without any widgets. Example: a
// player at {false, idle} is buffering while sound is wanted, since the handler is about to
// reconnect, but plain idle for the sheet once sound is no longer wanted or an interruption holds
// the player.
TEST(PlaybackMapping, TheSheetShowsAReconnectAsBufferingAndAnInterruptedPlayerAsItReports) {
    using P = ProcessingPhase;
    struct Case {
        const char *why;
        PlayerReport report;
        PlayState withWant;    // the radio tab and the bar, and the sheet while the handler reconnects
        PlayState reportOnly;  // the sheet without wantPlaying, or while an interruption holds the player
    };
    // Playing and loading look the same in both columns. The rows differ where the player is
    // silent: a wanted stream then shows as buffering, while the bare report gives idle or paused.
    const Case cases[] = {
        {"playing", {true, P::ready}, PlayState::playing, PlayState::playing},
        {"loading", {false, P::loading}, PlayState::buffering, PlayState::buffering},
        {"stopped player", {false, P::idle}, PlayState::buffering, PlayState::idle},
        {"loaded, not playing", {false, P::ready}, PlayState::buffering, PlayState::paused},
        {"stream ended", {false, P::completed}, PlayState::buffering, PlayState::paused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The third argument is wantPlaying and the fourth the interruption. Under withWantPlaying
        // the interruption changes nothing, so the first two lines expect the same state; under
        // reportOnly it switches the result to the bare report, just as wantPlaying being false
        // does.
        EXPECT_EQ(playStateFor(c.report, ReportMapping::withWantPlaying, true), c.withWant);
        EXPECT_EQ(playStateFor(c.report, ReportMapping::withWantPlaying, true, true), c.withWant);
        EXPECT_EQ(playStateFor(c.report, ReportMapping::reportOnly, true), c.withWant);
        EXPECT_EQ(playStateFor(c.report, ReportMapping::reportOnly, true, true), c.reportOnly);
        EXPECT_EQ(playStateFor(c.report, ReportMapping::reportOnly, false), c.reportOnly);
    }
}

// No tap and no advance of the clock happens here: opening the tab alone has to start the service,
// fetch the stations once and fill cards and bar from the first status answer.
TEST_F(RadioScreenTest, StartsTheServiceAndShowsLiveCards) {
    open();
    EXPECT_EQ(http->requestCount(kStations), 1);
    ASSERT_EQ(screen->grid()->cards().size(), 4u);
    EXPECT_EQ(card("pop")->view().badge.text, QStringLiteral("LIVE · 4"));
    // For a station that cannot play, the badge states the reason instead of a listener count, and
    // its live dot stays hidden.
    EXPECT_EQ(card("rock")->view().badge.text, QStringLiteral("WARTUNG"));
    EXPECT_EQ(card("soon")->view().badge.text, QStringLiteral("BALD"));
    EXPECT_TRUE(card("pop")->view().facts.selected);  // the first available station
    EXPECT_FALSE(card("pop")->liveDot()->isHidden());
    EXPECT_TRUE(card("rock")->liveDot()->isHidden());
    EXPECT_EQ(screen->grid()->columns(), 4);
    EXPECT_EQ(screen->miniPlayer()->firstLine(), QStringLiteral("Pop"));
    // The second line joins the artist with the full track text, which itself begins with the
    // artist, hence the name twice.
    EXPECT_EQ(screen->miniPlayer()->secondLine(), QStringLiteral("Queen · Queen – Bohemian Rhapsody"));
}

TEST_F(RadioScreenTest, AFrameOfTheLiveDotsIsOnePaintAndNothingRepaintsWhileNothingChanges) {
    open();
    // The test counts real paint events and grabs pixels from the screen, so the window has to be
    // exposed first; before that there would be nothing to count or compare.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    QTest::mouseClick(card("live"), Qt::LeftButton, {}, card("live")->rect().center());  // the header's dot too
    ASSERT_EQ(screen->playState(), PlayState::playing);
    // Frames come from the test alone: every animation's own clock is stopped.
    for (FrameTicker *ticker : screen->findChildren<FrameTicker *>()) ticker->stop();
    // One round is not enough: handling a layout or update request can post further events, such
    // as the paint itself. A few rounds let such a chain run out before anything is counted.
    const auto settle = [] {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    };
    settle();
    PulseLayer *layer = PulseLayer::of(card("pop"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(PulseLayer::of(card("live")), layer);
    EXPECT_EQ(PulseLayer::of(screen->miniPlayer()), layer) << "one layer for the whole tab";
    EXPECT_EQ(layer->paintedDots(), 3);  // the header's, pop's and live's

    // Counts paint events across the whole application, by class as well as in total, so that a
    // failure tells which widget painted. Windows also receive paint events of their own, so
    // non-widgets are left out, or a frame would count more than once.
    class PaintCount : public QObject {
    public:
        QHash<QString, int> byClass;
        int total = 0;
        void reset() {
            byClass.clear();
            total = 0;
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType()) {
                ++byClass[QString::fromLatin1(watched->metaObject()->className())];
                ++total;
            }
            // The event is only observed. Returning true would swallow it and the widget would not
            // be painted at all.
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    // Reads the pixels that are on the screen. Grabbing the widget instead would paint it afresh
    // and hide any difference between a layer frame and an ordinary repaint.
    const auto screenShot = [&] { return screen->screen()->grabWindow(screen->winId()).toImage(); };
    // Plays n animation frames, 0.1 apart from the given start, and returns the number of paint
    // events they caused: frames(5, 0.1) shows 0.1 to 0.5. Each frame is settled on its own,
    // because updates asked for in one go are merged into a single paint and the count would come
    // out too low.
    const auto frames = [&](int n, double from) {
        paints.reset();
        for (int i = 0; i < n; ++i) {
            layer->frame(from + i * 0.1);
            settle();
        }
        return paints.total;
    };

    frames(1, 0.05);  // the first frame after the window was painted may be an ordinary one
    // Five frames, five paints, and the next line puts all five on the layer. So neither the cards
    // nor the bar under the dots were painted again for an animation step.
    EXPECT_EQ(frames(5, 0.1), 5);
    EXPECT_EQ(paints.byClass.value(QStringLiteral("tamsel::PulseLayer")), 5);
    // The dots look as an ordinary repaint of the whole tab paints them.
    const QImage own = screenShot();
    // No frame() call comes between the two shots, so the dots stand at the same phase in both and
    // the images can be compared pixel for pixel.
    screen->repaint();
    settle();
    EXPECT_EQ(own, screenShot());

    // Nothing changes for a minute of polls answered the same (after the first poll since the tap,
    // which brings the playing station's history): nothing is painted.
    time->advance(std::chrono::seconds(15));
    settle();
    paints.reset();
    // At a poll every 15 s this is four polls. Their answers equal the last one, so they must not
    // touch any widget; an update() made without checking for a change would show up here.
    time->advance(std::chrono::seconds(60));
    settle();
    EXPECT_EQ(paints.total, 0) << paints.byClass.keys().join(QLatin1Char(' ')).toStdString();

    // A card changes: it repaints, then the frames are one paint again.
    answers[kStatuses] = HttpResponse::answer(200, QStringLiteral(R"({"pop":{"listeners":5},"live":{"listeners":3}})"));
    time->advance(std::chrono::seconds(15));
    settle();
    // An ASSERT, since the paint counts below mean nothing if the changed answer has not reached
    // the card.
    ASSERT_EQ(card("pop")->view().badge.text, QStringLiteral("LIVE · 5"));
    frames(1, 0.3);
    EXPECT_EQ(frames(3, 0.4), 3);
    const QImage afterChange = screenShot();
    screen->repaint();
    settle();
    EXPECT_EQ(afterChange, screenShot());

    // A dot that goes is no longer painted; the other one still is, alone.
    card("pop")->liveDot()->hide();
    settle();
    EXPECT_EQ(layer->paintedDots(), 2);
    frames(1, 0.6);
    EXPECT_EQ(frames(2, 0.7), 2);
    qApp->removeEventFilter(&paints);
}

TEST_F(RadioScreenTest, CardTapSelectsAndPlays) {
    open();
    QTest::mouseClick(card("live"), Qt::LeftButton, {}, card("live")->rect().center());
    EXPECT_EQ(service->selectedId(), QStringLiteral("live"));
    EXPECT_TRUE(handler->wantPlaying);
    // The exact list matters: the old stream is stopped before the new address is set, play comes
    // last, and one tap sends each command once.
    EXPECT_EQ(player->calls, (QStringList{"stop", "setUrl https://s/live", "play"}));
    // The fake player reports playing at once: card, header and bar follow.
    EXPECT_EQ(screen->playState(), PlayState::playing);
    EXPECT_EQ(card("live")->view().chip.icon, icons::pause);
    EXPECT_TRUE(card("live")->view().facts.onAirHere);
    EXPECT_FALSE(card("pop")->view().facts.selected);
    EXPECT_EQ(screen->miniPlayer()->playState(), PlayState::playing);
    EXPECT_EQ(screen->miniPlayer()->firstLine(), QStringLiteral("Live"));
    QWidget *header = control<QWidget>(QStringLiteral("TAMSEL FM"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->accessibleDescription(), QStringLiteral("LIVE · 7"));  // all stations' listeners

    // A dropped stream while sound is still wanted shows as buffering, still on air here.
    player->dropStream();
    EXPECT_EQ(screen->playState(), PlayState::buffering);
    EXPECT_EQ(card("live")->view().chip.icon, icons::pause);
    EXPECT_EQ(screen->miniPlayer()->secondLine(), QStringLiteral("Verbinde mit dem Stream …"));
    EXPECT_EQ(header->accessibleDescription(), QString());  // the pill only while playing
}

// Tests skipTarget() as a plain function on lists. From "pop", next passes "rock" and lands on
// "live"; from "live", next passes "soon" and wraps to "pop".
TEST(SkipTarget, NextAndPreviousWalkTheAvailableStationsInTheGridsOrder) {
    // Fills in the id and the availability; the other fields keep their defaults, as the cases
    // turn on these two.
    const auto station = [](const char *id, Availability a) {
        Station s;
        s.id = QString::fromUtf8(id);
        s.availability = a;
        return s;
    };
    const std::vector<Station> grid = {
        station("pop", Availability::available), station("rock", Availability::maintenance),
        station("live", Availability::available), station("soon", Availability::comingSoon)};
    using D = SkipDirection;
    // An empty current means nothing is selected, and an empty expected means there is nowhere to
    // go. A current station that cannot play still marks a place in the list: previous from "rock"
    // gives "pop", the playable one before it.
    struct Case {
        const char *why;
        std::vector<Station> stations;
        std::optional<QString> current;
        D direction;
        std::optional<QString> expected;
    };
    // With a single playable station the walk comes back to where it began and returns that
    // station, not an empty result. Empty comes out when nothing in the list can play, even if a
    // current station is given.
    const Case cases[] = {
        {"next passes a station in maintenance", grid, QStringLiteral("pop"), D::next, QStringLiteral("live")},
        {"next wraps past the end", grid, QStringLiteral("live"), D::next, QStringLiteral("pop")},
        {"previous wraps past the start", grid, QStringLiteral("pop"), D::previous, QStringLiteral("live")},
        {"from a station that cannot play", grid, QStringLiteral("rock"), D::previous, QStringLiteral("pop")},
        {"nothing selected: the first", grid, std::nullopt, D::next, QStringLiteral("pop")},
        {"nothing selected: the last", grid, std::nullopt, D::previous, QStringLiteral("live")},
        {"the only one plays again", {grid[0], grid[1]}, QStringLiteral("pop"), D::next, QStringLiteral("pop")},
        {"none available", {grid[1], grid[3]}, QStringLiteral("rock"), D::next, std::nullopt},
        {"no stations", {}, std::nullopt, D::next, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(skipTarget(c.stations, c.current, c.direction), c.expected);
    }
}

// The desktop's media keys as playerctl sends them, through the MPRIS service on a private bus.
TEST_F(RadioScreenTest, MediaKeysMoveThroughTheGridAndPlayAsATapDoes) {
    // A bus of its own keeps the media players of the desktop session out of the test, and keeps
    // this player from showing up there.
    testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
    MprisService mpris(bus.connect(QStringLiteral("radio-mpris")));
    // playerctl finds a player by its bus name, so the name has to be claimed before the first
    // command runs.
    mpris.claimName();
    mpris.attach(*handler);
    // Runs the real program against the private bus and returns its trimmed output. The command is
    // split at spaces, so "metadata album" arrives as two arguments.
    const auto playerctl = [&](const QString &command) {
        QProcess p;
        p.setProcessEnvironment(bus.clientEnvironment());
        p.start(QStringLiteral("playerctl"),
                QStringList{QStringLiteral("--player=tamselfm")} + command.split(QLatin1Char(' ')));
        EXPECT_TRUE(p.waitForStarted(5000));
        // The MPRIS service answers from this very thread. A blocking waitForFinished() would keep
        // it from replying, and playerctl would wait in vain; waitUntil lets events run meanwhile.
        EXPECT_TRUE(testing::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000)) << "playerctl hangs";
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    // Without the tab the handler has nobody to tell it the next station, so skipping is off.
    // Opening the screen turns it on. The stream may have no value yet, which counts as off.
    EXPECT_FALSE(handler->canSkip().latest().value_or(false));
    open();
    EXPECT_TRUE(handler->canSkip().latest().value_or(false));

    struct Step {
        const char *command;
        const char *station;
        const char *name;
    };
    // The steps build on each other from "pop", the station selected at start: next passes "rock"
    // to "live", next passes "soon" and wraps to "pop", previous wraps back to "live".
    const Step steps[] = {{"next", "live", "Live"}, {"next", "pop", "Pop"}, {"previous", "live", "Live"}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command);
        playerctl(QString::fromUtf8(step.command));
        EXPECT_EQ(service->selectedId(), QString::fromUtf8(step.station));
        EXPECT_TRUE(handler->wantPlaying);
        // The calls pile up over the steps, so just the last two are compared: the new station's
        // address, then play.
        EXPECT_EQ(player->calls.mid(player->calls.size() - 2),
                  (QStringList{QStringLiteral("setUrl https://s/") + QString::fromUtf8(step.station), "play"}));
        EXPECT_TRUE(card(step.station)->view().facts.onAirHere);
        EXPECT_EQ(screen->miniPlayer()->firstLine(), QString::fromUtf8(step.name));
        EXPECT_EQ(playerctl(QStringLiteral("status")), QStringLiteral("Playing"));
        // The station's name travels as the album in the metadata, so this shows that the desktop
        // sees the change of station as well.
        EXPECT_EQ(playerctl(QStringLiteral("metadata album")), QString::fromUtf8(step.name));
    }
}

TEST_F(RadioScreenTest, EnterActivatesCardsAndHearts) {
    open();
    card("live")->setFocus(Qt::TabFocusReason);
    // Return on the main block here and Enter on the keypad below are different keys in Qt; both
    // have to work.
    QTest::keyClick(card("live"), Qt::Key_Return);
    EXPECT_EQ(service->selectedId(), QStringLiteral("live"));
    EXPECT_EQ(player->countCalls(QStringLiteral("play")), 1);
    QTest::keyClick(card("pop")->heartButton(), Qt::Key_Enter);
    EXPECT_EQ(service->favouriteId(), QStringLiteral("pop"));
    // Still one play: the key pressed on the heart must not travel on to the card around it, which
    // would start "pop".
    EXPECT_EQ(player->countCalls(QStringLiteral("play")), 1);
}

// The heart lies within the card, so a click on it must not count as a tap on the card. The empty
// call list and the unchanged selection at the end show that it does not.
TEST_F(RadioScreenTest, HeartTogglesTheFavouriteWithoutPlaying) {
    open();
    IconButton *heart = card("live")->heartButton();
    QTest::mouseClick(heart, Qt::LeftButton, {}, heart->rect().center());
    EXPECT_EQ(service->favouriteId(), QStringLiteral("live"));
    EXPECT_EQ(card("live")->view().heart.icon, icons::favorite);
    // There is one favourite at most. A click on another card's heart moves it there, and a second
    // click on the same heart clears it.
    QTest::mouseClick(card("pop")->heartButton(), Qt::LeftButton, {}, heart->rect().center());
    EXPECT_EQ(service->favouriteId(), QStringLiteral("pop"));
    QTest::mouseClick(card("pop")->heartButton(), Qt::LeftButton, {}, heart->rect().center());
    EXPECT_EQ(service->favouriteId(), std::nullopt);
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_EQ(service->selectedId(), QStringLiteral("pop"));
}

TEST_F(RadioScreenTest, UnavailableStationShowsItsNotice) {
    open();
    // The point is a spot on the card that is taken as a tap on the card itself, not on its heart.
    QTest::mouseClick(card("rock"), Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_EQ(notice(), QStringLiteral("Rock ist gerade nicht verfügbar – schau später wieder rein."));
    EXPECT_EQ(service->selectedId(), QStringLiteral("pop"));
    EXPECT_TRUE(player->calls.isEmpty());
    // Notices queue: the next one waits for the first to go.
    QTest::mouseClick(card("soon"), Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_EQ(notice(), QStringLiteral("Rock ist gerade nicht verfügbar – schau später wieder rein."));
    // Advances exactly the time a notice stays, so the first one leaves and the one waiting behind
    // it takes its place.
    time->advance(NoticeHost::kDuration);
    EXPECT_EQ(notice(), QStringLiteral("Bald ist gerade nicht verfügbar – schau später wieder rein."));
}

// The handler has listeners of its own, so the test measures from the count before the screen
// opens instead of from zero.
TEST_F(RadioScreenTest, ShutDownRemovesListenerAndSubscription) {
    const int reportListeners = handler->playerReports().listenerCount();
    open();
    EXPECT_EQ(handler->playerReports().listenerCount(), reportListeners + 2);  // the tab and its bar
    screen.reset();
    EXPECT_EQ(handler->playerReports().listenerCount(), reportListeners);
    // Notifications and reports after the shut-down reach nobody (the sanitizer would see it).
    service->select(QStringLiteral("live"));
    player->setState(true, ProcessingPhase::ready);
    time->advance(std::chrono::seconds(15));
    EXPECT_EQ(http->requestCount(kStatuses), 2);
}

TEST_F(RadioScreenTest, LoadingErrorPanelAndRetry) {
    // Held before open(), so the first requests stay pending and the loading state can be looked
    // at: no grid yet, but no retry button either.
    http->hold(true);
    open();
    EXPECT_TRUE(screen->grid()->isHidden());
    EXPECT_EQ(control<Tappable>(QStringLiteral("Erneut versuchen")), nullptr);
    // The stations request is the oldest one pending, so it has index 0. Each completion removes
    // one entry, and the loop after it fails whatever else is waiting.
    http->complete(0, HttpResponse::failure(QStringLiteral("offline")));  // stations
    while (http->pendingCount() > 0) http->complete(0, HttpResponse::failure(QStringLiteral("offline")));
    // Several requests failed, but the stations error is logged once.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("stations error: ")).size(), 1);
    Tappable *retry = control<Tappable>(QStringLiteral("Erneut versuchen"));
    ASSERT_NE(retry, nullptr);
    // Has to come before the click: the retry is then answered at once from the answers map, and
    // the cards are there without further steps.
    http->hold(false);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    EXPECT_EQ(http->requestCount(kStations), 2);
    EXPECT_EQ(screen->grid()->cards().size(), 4u);
    EXPECT_EQ(control<Tappable>(QStringLiteral("Erneut versuchen")), nullptr);
}

TEST_F(RadioScreenTest, PullToRefreshByWheelAndByDrag) {
    open();
    RefreshScrollArea *list = screen->list();
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);
    // Taken after opening, so that the polls below are counted from here and not from the start of
    // the service.
    const int polls = http->requestCount(kStatuses);

    // A wheel or touchpad scrolled up past the top pulls; far enough, it refreshes.
    const QPointF at = list->viewport()->rect().center();
    // An angle delta of 120 is one notch of an ordinary wheel, positive for scrolling up. The list
    // already stands at 0, so the three notches go into the pull. Together they cause one refresh,
    // not one per notch.
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
    }
    EXPECT_EQ(http->requestCount(kStatuses), polls + 1);
    EXPECT_EQ(http->requestCount(kSchedule), 2);
    // The fake client answers within the call, so the refresh is already over when the last wheel
    // event returns.
    EXPECT_FALSE(list->isRefreshing());

    // A short pull springs back without a refresh.
    QWheelEvent small(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 60), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Half a notch pulls the list a little but stays short of the refresh. A wheel has no release
    // event, so the pull ends when no further wheel event comes for kWheelSettle.
    QApplication::sendEvent(list->viewport(), &small);
    EXPECT_GT(list->pull(), 0);
    time->advance(RefreshScrollArea::kWheelSettle);
    EXPECT_EQ(list->pull(), 0);
    EXPECT_EQ(http->requestCount(kStatuses), polls + 1);

    // Dragging a card down pulls too, and is not a tap on the card.
    StationCard *live = card("live");
    // A drag of 160 pixels, from y 40 to y 200, in seven moves. The card gets the press and the
    // release, yet has to leave the gesture to the list; treated as a tap, it would select and
    // play "live".
    QTest::mousePress(live, Qt::LeftButton, {}, QPoint(40, 40));
    for (int y = 50; y <= 200; y += 25) QTest::mouseMove(live, QPoint(40, y));
    QTest::mouseRelease(live, Qt::LeftButton, {}, QPoint(40, 200));
    EXPECT_EQ(http->requestCount(kStatuses), polls + 2);
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_EQ(service->selectedId(), QStringLiteral("pop"));
}

TEST_F(RadioScreenTest, ExtrasTileOpensTheWeatherAndHistoryRowsCopy) {
    open();
    ExtrasTile *extras = screen->grid()->extrasTile();
    QTest::mouseClick(extras, Qt::LeftButton, {}, extras->rect().center());
    EXPECT_EQ(weatherOpened, 1);

    // Two polls while playing give one history entry; its copy button shares it.
    QTest::mouseClick(card("pop"), Qt::LeftButton, {}, QPoint(20, 60));
    // Both polls name the same track, so the second must not add another row.
    time->advance(std::chrono::seconds(30));
    auto *panel = screen->findChild<HistoryPanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->copyButtons().size(), 1u);
    QTest::mouseClick(panel->copyButtons()[0], Qt::LeftButton, {}, QPoint(10, 10));
    // The shared text ends in the web address from the service's settings, so the test reads it
    // from there rather than repeating it.
    EXPECT_EQ(clipboard.text(), QStringLiteral("Queen – Bohemian Rhapsody – gerade auf Tamsel FM gehört 🎧 ") +
                                    service->settings().webUrl);
    EXPECT_EQ(notice(), QStringLiteral("Titel kopiert – jetzt einfügen und teilen"));
}

// The same four stations are laid out at each width, so the column count depends on the width
// alone. The events have to run after a resize before the new layout can be read.
TEST_F(RadioScreenTest, ColumnsFollowTheWidth) {
    open(QSize(1280, 720));
    EXPECT_EQ(screen->grid()->columns(), 4);
    screen->resize(900, 720);
    QApplication::processEvents();
    EXPECT_EQ(screen->grid()->columns(), 3);
    screen->resize(600, 720);
    QApplication::processEvents();
    EXPECT_EQ(screen->grid()->columns(), 2);
}

TEST_F(RadioScreenTest, EveryControlIsNamedAndReachedByTab) {
    open();
    // Makes the window the active one, as it would be for someone walking through it with the
    // keyboard.
    QApplication::setActiveWindow(screen.get());
    std::vector<QWidget *> controls;
    for (QWidget *w : screen->findChildren<QWidget *>()) {
        // The bitwise test binds tighter than the logical one, so this reads as intended: the tab
        // bit is set in the policy, and the widget is visible.
        if (w->focusPolicy() & Qt::TabFocus && w->isVisible()) controls.push_back(w);
    }
    ASSERT_GE(controls.size(), 12u);  // refresh, bar with two buttons, 4 cards with hearts, extras
    std::set<QWidget *> reached;
    // The focus chain is a ring, so the walk ends when it comes back to the screen. The limit of
    // 500 keeps a chain that does not lead back from hanging the test.
    QWidget *w = screen->nextInFocusChain();
    for (int i = 0; i < 500 && w != screen.get(); ++i, w = w->nextInFocusChain()) reached.insert(w);
    for (QWidget *c : controls) {
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->metaObject()->className();
        EXPECT_TRUE(reached.count(c)) << c->accessibleName().toStdString();
    }
}

TEST_F(RadioScreenTest, AudioBannerFollowsTheAudioStatus) {
    // Set before open(), as the screen reads the status through the audio link while it is being
    // built and shown.
    audioStatus = {true, false, QStringLiteral("Hintergrund-Modus nicht verfügbar"), {}};
    open();
    QWidget *banner = nullptr;
    // The pointer is kept for after the banner has gone, when a search for visible controls would
    // no longer find it.
    for (QWidget *w : screen->findChildren<QWidget *>())
        if (w->accessibleName() == QStringLiteral("Hintergrund-Modus nicht verfügbar")) banner = w;
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    const int listTop = screen->list()->y();

    // The root clears the flag after 6 s and repaints the tabs; the banner goes and the list moves up.
    audioStatus.shown = false;
    // Changing the field alone tells nobody. The repaint makes the screen ask for the status
    // again, and the rounds of events after it give the banner time to hide and the layout time to
    // close the gap.
    screen->update();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_LT(screen->list()->y(), listTop);
}

TEST_F(RadioScreenTest, ProgrammePanelShowsTheShowOnAirAndTheNextOne) {
    // The virtual clock stands on a Tuesday at 12:00.
    struct Case {
        const char *why;
        const char *schedule;
        bool shown;
        QString description;
    };
    // In the first case the show runs from 10 to 14 on Tuesday, so it is on air at 12:00. The
    // search for the next show starts after it and, with no other slot, comes round to the same
    // one a week later.
    const Case cases[] = {
        {"a single slot on air now is also the next show, after the week wraps",
         R"([{"day":"Dienstag","timeStart":"10:00","timeEnd":"14:00","show":"Mittag","host":"Mia"}])", true,
         QStringLiteral(
             "Gerade live: Mittag, Mia · 10:00 – 14:00. Als Nächstes: Mittag, Dienstag · 10:00 – 14:00 · Mia")},
        {"nothing on air: only the next show",
         R"([{"day":"Dienstag","timeStart":"18:00","timeEnd":"20:00","show":"Abend","host":"Tom"}])", true,
         QStringLiteral("Als Nächstes: Abend, Dienstag · 18:00 – 20:00 · Tom")},
        {"an empty schedule: no panel", "[]", false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        answers[kSchedule] = HttpResponse::answer(200, QString::fromUtf8(c.schedule));
        // The order matters: the screen refers to the service, so it has to go before the service
        // is replaced. A fresh service is needed because the old one has already loaded the
        // previous case's schedule.
        screen.reset();
        service = makeService();
        open();
        const auto panels = screen->findChildren<SchedulePanel *>();
        // The panel exists in all three cases; an empty schedule hides it and leaves its
        // description empty.
        ASSERT_EQ(panels.size(), 1);
        EXPECT_EQ(panels[0]->isVisible(), c.shown);
        EXPECT_EQ(panels[0]->accessibleDescription(), c.description);
    }
}

TEST_F(RadioScreenTest, HistoryPanelShowsTheFiveNewestTracks) {
    HistoryPanel panel;
    std::vector<TrackPlay> entries;
    // Counts down so that the newest track, Song 8, comes first, which is the order the panel
    // expects. Eight entries are three more than it shows.
    for (int i = 8; i >= 1; --i) entries.push_back({QStringLiteral("Band"), QStringLiteral("Song %1").arg(i), {}, {}});
    QStringList copied;
    panel.setOnCopy([&](const QString &text) { copied << text; });
    panel.setEntries(entries);
    // The height is asked for after the entries are set, since it depends on them.
    panel.resize(600, panel.heightFor());
    panel.show();
    int shown = 0;
    // Counts the visible buttons rather than the size of the list, which may also hold buttons
    // that are not on show.
    for (IconButton *b : panel.copyButtons()) shown += b->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 5);
    panel.copyButtons().front()->tap();
    ASSERT_EQ(copied.size(), 1);
    // The first button belongs to the first entry, so the copied text has to begin with Song 8;
    // rows in the opposite order would give another number.
    EXPECT_TRUE(copied[0].startsWith(QStringLiteral("Band – Song 8"))) << copied[0].toStdString();
}

TEST_F(RadioScreenTest, LiveCountLeavesOutStationsWithoutStatus) {
    // "rock" has a null status and "soon" none at all.
    open();
    RefreshScrollArea *list = screen->list();
    // Counts "pop" and "live" out of all four stations. A null status and a missing one both count
    // as not live.
    EXPECT_EQ(list->widget()->accessibleDescription(), QStringLiteral("2/4 live"));
    EXPECT_EQ(card("rock")->view().badge.text, QStringLiteral("WARTUNG"));
}

TEST_F(RadioScreenTest, AStreamThePlayerRefusesStopsWithANotice) {
    open();
    // Prepared before the tap, so that the very first attempt to load the address fails.
    player->failingUrls.insert(QStringLiteral("https://s/live"));
    player->failingKind = FailureKind::refused;
    QTest::mouseClick(card("live"), Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_EQ(notice(), QStringLiteral("Live lässt sich nicht abspielen – der Stream wird abgelehnt."));
    // Unlike a dropped stream, a refusal is final: the wish to play is taken back, so the state
    // becomes idle instead of buffering and no station is shown as on air.
    EXPECT_FALSE(handler->wantPlaying);
    EXPECT_EQ(screen->playState(), PlayState::idle);
    EXPECT_FALSE(card("live")->view().facts.onAirHere);
}

// "on_holiday" is a value the app does not know. The station still gets its card, but a tap is
// handled like one on a station in maintenance: a notice, no change of selection and no call to
// the player.
TEST_F(RadioScreenTest, AStationOfUnknownAvailabilityIsNotPlayed) {
    answers[kStations] = HttpResponse::answer(200, QStringLiteral(R"({"stations":[
        {"id":"pop","name":"Pop","genre":"Charts","availability":"available","streamUrl":"https://s/pop"},
        {"id":"odd","name":"Seltsam","genre":"?","availability":"on_holiday","streamUrl":"https://s/odd"}]})"));
    open();
    ASSERT_NE(card("odd"), nullptr);
    QTest::mouseClick(card("odd"), Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_EQ(notice(), QStringLiteral("Seltsam ist gerade nicht verfügbar – schau später wieder rein."));
    EXPECT_EQ(service->selectedId(), QStringLiteral("pop"));
    EXPECT_TRUE(player->calls.isEmpty());
}

TEST_F(RadioScreenTest, FollowsAHandlerThatStartUpReplaces) {
    const int own = handler->playerReports().listenerCount();  // the handler's own
    open();
    // The old handler is kept alive so that its listener count can still be read after the change.
    // It is destroyed at the end of this test, before the fixture's screen, so the tab and the bar
    // must both have left it by then.
    const auto first = std::move(handler);
    FakeAudioPlayer *second = nullptr;
    handler = handlerOnFakePlayer(time, &second);
    // The tab asks the link for the handler again and moves its subscription. The bar stays with
    // the old handler until it next needs one, which togglePlay() brings about.
    screen->rebuild();
    EXPECT_EQ(first->playerReports().listenerCount(), own + 1);  // only the bar, until its next build
    screen->miniPlayer()->togglePlay();
    EXPECT_EQ(first->playerReports().listenerCount(), own);
    EXPECT_EQ(second->countCalls(QStringLiteral("play")), 1);
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_EQ(screen->playState(), PlayState::playing);
    EXPECT_EQ(screen->miniPlayer()->playState(), PlayState::playing);
}

// A network of thousands: only the cards in and near view exist, reused as the list scrolls, and a
// card that comes into view shows, plays and keeps favourites as any other; Tab walks on past the
// cards that existed at first.
TEST_F(RadioScreenTest, AGridOfThousandsBuildsTheCardsInViewAndReusesThemAsTheListScrolls) {
    constexpr int kCount = 5000;
    QStringList stations, statuses;
    for (int i = 0; i < kCount; ++i) {
        // arg() replaces every %1 in the text, so one call fills in the id, the name and the
        // address.
        stations << QStringLiteral(R"({"id":"s%1","name":"Sender %1","genre":"G","availability":"available",)"
                                   R"("streamUrl":"https://s/s%1"})")
                        .arg(i);
        // Stations with an even number get a status whose listener count is that number; those
        // with an odd one get none. Hence "s4998" shows 4998 listeners and a dot, and its
        // neighbour "s4999" shows no dot.
        if (i % 2 == 0) statuses << QStringLiteral(R"("s%1":{"listeners":%1})").arg(i);
    }
    answers[kStations] =
        HttpResponse::answer(200, QStringLiteral(R"({"stations":[)") + stations.join(u',') + QStringLiteral("]}"));
    answers[kStatuses] = HttpResponse::answer(200, u'{' + statuses.join(u',') + u'}');
    open();
    // The tab walk below reads QApplication::focusWidget(), which needs an active window.
    QApplication::setActiveWindow(screen.get());
    StationGrid *grid = screen->grid();
    RefreshScrollArea *list = screen->list();
    // Counts the card widgets that exist, visible or not, so cards kept for reuse are included and
    // a growing store of them would be noticed.
    const auto cardWidgets = [&] { return screen->findChildren<StationCard *>().size(); };
    // Answers this big are read on a worker thread.
    ASSERT_TRUE(testing::waitUntil([&] { return grid->stationCount() == kCount && service->statusesLoaded(); }, 20000));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(grid)->text(QAccessible::Description),
              QStringLiteral("5000 Sender"));
    // The bound is loose on purpose: it leaves room for cards just outside the view and still
    // fails at once if a card is built for each station.
    EXPECT_LT(cardWidgets(), 60);
    ASSERT_NE(card("s0"), nullptr);
    EXPECT_EQ(card("s4999"), nullptr);

    // Scrolled to the end: the last cards exist, show their own station and work.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(card("s0"), nullptr);
    ASSERT_NE(card("s4998"), nullptr);
    ASSERT_NE(card("s4999"), nullptr);
    EXPECT_LT(cardWidgets(), 60);
    EXPECT_TRUE(card("s4999")->isVisible());
    // A reused card has to be moved to its new station's tile, not just given new contents.
    EXPECT_EQ(card("s4998")->geometry(), grid->tileRectOf(QStringLiteral("s4998")));
    EXPECT_EQ(card("s4998")->view().badge.text, QStringLiteral("LIVE · 4998"));
    EXPECT_FALSE(card("s4998")->liveDot()->isHidden());
    EXPECT_TRUE(card("s4999")->liveDot()->isHidden());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(card("s4999"))->text(QAccessible::Name),
              QStringLiteral("Sender 4999"));
    IconButton *heart = card("s4998")->heartButton();
    QTest::mouseClick(heart, Qt::LeftButton, {}, heart->rect().center());
    EXPECT_EQ(service->favouriteId(), QStringLiteral("s4998"));
    EXPECT_EQ(card("s4998")->view().heart.icon, icons::favorite);
    // This station has no status, but it is available, and that decides whether it can be played.
    QTest::mouseClick(card("s4997"), Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_EQ(service->selectedId(), QStringLiteral("s4997"));
    EXPECT_EQ(player->calls.mid(player->calls.size() - 2), (QStringList{"setUrl https://s/s4997", "play"}));

    // Back at the top, Tab goes from card to heart to card far past the first screenful.
    list->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    // The walk starts from a focused card at the top, and each round takes two Tabs: from card to
    // heart, then from heart to the next card. After 40 rounds the focus is on "s40".
    card("s0")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        // The next card may not have existed when Tab was pressed, so the grid has to create it
        // and scroll to it before the focus can land there. ASSERT stops at the first wrong step,
        // as all later ones would fail too.
        ASSERT_EQ(QApplication::focusWidget(), card(QStringLiteral("s%1").arg(i).toUtf8().constData()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), card(QStringLiteral("s%1").arg(i).toUtf8().constData())->heartButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), card("s40"));
    // The list followed the focus down, and the card count below shows that it reused cards on the
    // way.
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_LT(cardWidgets(), 60);
    // Going back must work as well: the stop before a card is the heart of the card before it, not
    // that card itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), card("s39")->heartButton());
}

// ---- the mini player bar --------------------------------------------------------------------------

class MiniPlayerBarTest : public RadioScreenTest {};

TEST_F(MiniPlayerBarTest, WithoutStationsItInvitesAndHints) {
    answers[kStations] = HttpResponse::answer(200, QStringLiteral("[]"));
    // There is no PlayerScreen here to start the service, so the test starts it before it builds
    // the bar.
    auto task = service->start();
    MiniPlayerBar bar(*service, audio);
    bar.resize(700, 88);
    bar.show();
    setWindowTiming(&bar, {time.get(), time});
    EXPECT_EQ(bar.firstLine(), QStringLiteral("Tamsel FM"));
    EXPECT_EQ(bar.secondLine(), QStringLiteral("Wähle einen Sender und hör direkt rein."));
    // With nothing to play, the button gives a hint and leaves the player alone.
    bar.togglePlay();
    EXPECT_EQ(NoticeHost::of(&bar)->currentText(), QStringLiteral("Tippe auf einen Sender, um loszulegen."));
    EXPECT_TRUE(player->calls.isEmpty());
}

TEST_F(MiniPlayerBarTest, PlayPausesWhileBufferingAndVolumeRemembers) {
    auto task = service->start();
    MiniPlayerBar bar(*service, audio);
    bar.resize(700, 88);
    bar.show();
    // Keeps the stream from finishing its load, so the bar stays in buffering long enough to be
    // pressed again.
    player->holdLoads = true;
    QTest::mouseClick(bar.playButton(), Qt::LeftButton, {}, bar.playButton()->rect().center());
    EXPECT_EQ(bar.playState(), PlayState::buffering);
    EXPECT_TRUE(handler->wantPlaying);
    bar.togglePlay();  // pressing while buffering pauses, without waiting for the stream
    EXPECT_EQ(bar.playState(), PlayState::paused);
    // The wish to play has to go as well. Were it still set, the mapping would go on showing a
    // silent player as buffering instead of paused.
    EXPECT_FALSE(handler->wantPlaying);
    EXPECT_EQ(player->countCalls(QStringLiteral("pause")), 1);

    bar.setVolume(0.3);  // the sheet's slider
    EXPECT_EQ(bar.volumeButton()->look().icon, icons::volumeDown);
    QTest::mouseClick(bar.volumeButton(), Qt::LeftButton, {}, QPoint(19, 19));
    // Muting sets the volume to 0 but remembers 0.3, and the next toggle brings back exactly that
    // value.
    EXPECT_EQ(bar.volume(), 0.0);
    EXPECT_EQ(bar.volumeButton()->look().icon, icons::volumeOff);
    EXPECT_EQ(bar.volumeButton()->accessibleName(), QStringLiteral("Stumm"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(bar.volumeButton())->state().checked);
    bar.toggleVolume();
    EXPECT_EQ(bar.volume(), 0.3);
    // The player hears of each change once and in this order, so mute is sent as an ordinary
    // volume of 0.
    EXPECT_EQ(player->calls.filter(QStringLiteral("volume")), (QStringList{"volume 0.3", "volume 0", "volume 0.3"}));

    bar.stop();
    // Stopping gives idle, not paused as the earlier press did.
    EXPECT_EQ(bar.playState(), PlayState::idle);
}

TEST_F(MiniPlayerBarTest, SpaceTogglesTheVisibleBarOutsideTextFields) {
    auto task = service->start();
    QWidget window;
    window.resize(800, 300);
    // Two bars share one window and one player. If the hidden one also acted on the space key, the
    // two toggles would cancel each other or reach the player twice.
    auto *shown = new MiniPlayerBar(*service, audio, &window);
    shown->setGeometry(0, 0, 700, 88);
    auto *hidden = new MiniPlayerBar(*service, audio, &window);
    hidden->setGeometry(0, 100, 700, 88);
    hidden->hide();
    auto *field = new QLineEdit(&window);
    field->setGeometry(0, 200, 200, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    // Key focus needs an active window; without one the setFocus() calls below would have no
    // effect on where keys go.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    shown->playButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shown->playButton(), Qt::Key_Space);
    EXPECT_EQ(shown->playState(), PlayState::playing);
    EXPECT_EQ(hidden->playState(), PlayState::playing);  // follows the same player
    // The button and the bar around it could both react to the same key press. One play shows that
    // a press counts once.
    EXPECT_EQ(player->countCalls(QStringLiteral("play")), 1);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    // In a text field the space has to arrive as text and must not reach the bar.
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_EQ(shown->playState(), PlayState::playing);

    shown->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shown, Qt::Key_Space);
    EXPECT_EQ(shown->playState(), PlayState::paused);
    EXPECT_EQ(player->countCalls(QStringLiteral("pause")), 1);
}

TEST_F(MiniPlayerBarTest, ABufferingChangeAloneLeavesTheColourChangeWhereItIs) {
    auto task = service->start();
    QWidget window;
    window.resize(800, 120);
    auto *bar = new MiniPlayerBar(*service, audio, &window);
    bar->setGeometry(0, 0, 700, 88);
    bar->hide();
    window.show();
    // Paints the button now and samples one pixel 14 to the left of its centre. More red than blue
    // means the pink of playing; otherwise the button has turned violet.
    const auto pinkish = [bar] {
        const QImage image = bar->playButton()->grab().toImage();
        const QColor c = image.pixelColor(image.width() / 2 - 14, image.height() / 2);  // left of the spinner
        return c.red() > c.blue();
    };

    player->setState(true, ProcessingPhase::ready);  // playing while hidden: pink at once
    bar->show();
    EXPECT_TRUE(pinkish());
    // No events are processed between these steps, so the colour change has begun but is still
    // close to pink.
    player->setState(false, ProcessingPhase::ready);  // paused: the change back to violet starts
    EXPECT_TRUE(pinkish());
    // The state moves from paused to buffering, and both are violet in the end. If that restarted
    // or finished the colour change, the button would jump to violet here.
    player->setState(false, ProcessingPhase::buffering);  // only the spinner comes
    EXPECT_EQ(bar->playState(), PlayState::buffering);
    EXPECT_TRUE(pinkish());
}

TEST_F(MiniPlayerBarTest, UnavailableStationIsNotPlayed) {
    auto task = service->start();
    MiniPlayerBar bar(*service, audio);
    bar.show();
    setWindowTiming(&bar, {time.get(), time});
    bar.playStationById(QStringLiteral("rock"), false);
    // An id that no station has is passed over in silence: the notice on show is still the one for
    // "rock", and nothing is queued behind it.
    bar.playStationById(QStringLiteral("nope"), false);
    EXPECT_EQ(NoticeHost::of(&bar)->currentText(),
              QStringLiteral("Rock ist gerade nicht verfügbar – schau später wieder rein."));
    EXPECT_EQ(NoticeHost::of(&bar)->queued(), 0);
    EXPECT_TRUE(player->calls.isEmpty());
}

}  // namespace
}  // namespace tamsel
