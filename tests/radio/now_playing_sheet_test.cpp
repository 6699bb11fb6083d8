// The now-playing sheet and the trend views: their view logic as tables, and the sheet's wiring to
// the mini player bar and the audio handler on offscreen widgets (the live radio service on a fake
// HTTP client and virtual time, the handler on the player double).
#include "radio/now_playing_sheet.h"
#include "async_wait.h"
#include "audio/fm_base_handler.h"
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
#include "radio/station_art.h"
#include "radio/trend_views.h"
#include "radio_world.h"
#include "ui/bottom_sheet.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/sheet_panel.h"
#include "ui/hold_to_reveal.h"
#include "ui/notices.h"
#include "ui/theme.h"
#include "ui/window_timing.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>

namespace tamsel {
namespace {

using namespace std::chrono_literals;

// ---- view logic ------------------------------------------------------------------------------------

LiveStatus status(std::int64_t listeners, std::int64_t peak, std::int64_t channels) {
    LiveStatus s;
    s.listeners = listeners;
    s.listenersPeak = peak;
    s.bitrate = 128;
    s.samplerate = 44100;
    s.channels = channels;
    return s;
}

TEST(SheetView, NowPlayingLinesFollowTheFirstRuleThatApplies) {
    const Station station{QStringLiteral("pop"), QStringLiteral("Pop"), QStringLiteral("Charts"),
                          Availability::available, QStringLiteral("https://s/pop")};
    LiveStatus withTrack = status(4, 9, 2);
    withTrack.artist = QStringLiteral("Queen");
    withTrack.title = QStringLiteral("Bohemian Rhapsody");
    withTrack.serverType = QStringLiteral("audio/mpeg");
    LiveStatus bare = status(0, 0, 0);
    bare.bitrate = 0;  // nothing known of the format
    bare.streamTitle = QStringLiteral("Studio");
    const LiveStatus silent = status(3, 0, 2);
    const QString tag = tagline(station);

    struct Case {
        const char *why;
        PlayState state;
        const LiveStatus *status;
        std::vector<QString> texts;
    };
    const Case cases[] = {
        {"buffering wins over a track",
         PlayState::buffering,
         &withTrack,
         {QStringLiteral("Verbinde mit dem Stream …")}},
        {"no status: the tagline", PlayState::playing, nullptr, {tag}},
        {"a status without display text: the tagline", PlayState::paused, &silent, {tag}},
        {"artist and title with the format label",
         PlayState::playing,
         &withTrack,
         {QStringLiteral("Queen – Bohemian Rhapsody"), QStringLiteral("MP3 · 128 kbps · Stereo")}},
        {"an empty format label reads Live-Stream",
         PlayState::idle,
         &bare,
         {QStringLiteral("Studio"), QStringLiteral("Live-Stream")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<SheetLine> lines = sheetLines(station, c.state, c.status);
        ASSERT_EQ(lines.size(), c.texts.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, c.texts[i]);
    }
    const auto buffering = sheetLines(station, PlayState::buffering, nullptr).front();
    EXPECT_EQ(buffering.color, withOpacity(palette::orange, 0.9));
    EXPECT_EQ(buffering.weight, 600);
    const auto track = sheetLines(station, PlayState::playing, &withTrack);
    EXPECT_EQ(track[0].size, 17);
    EXPECT_EQ(track[0].weight, 700);
    EXPECT_EQ(track[1].size, 11);
}

TEST(SheetView, ChipsByStatus) {
    const auto texts = [](const LiveStatus *s) {
        QStringList out;
        for (const SheetChip &c : sheetChips(s)) out << c.text;
        return out;
    };
    struct Case {
        const char *why;
        std::optional<LiveStatus> status;
        QStringList chips;
    };
    const Case cases[] = {
        {"mono, no peak", status(7, 0, 1), {"7 Hörer", "128 kbps", "44100 Hz"}},
        {"stereo with a peak", status(7, 12, 2), {"7 Hörer", "128 kbps", "44100 Hz", "Stereo", "Peak 12"}},
        {"no status reads zeros", std::nullopt, {"0 Hörer", "0 kbps", "0 Hz"}},
        {"numbers are not grouped", status(12345, 0, 0), {"12345 Hörer", "128 kbps", "44100 Hz"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(texts(c.status ? &*c.status : nullptr), c.chips);
    }
}

TEST(SheetView, VolumeTextHistoryCutAndLooks) {
    EXPECT_EQ(volumePercentText(2.0 / 3), QStringLiteral("67%"));
    EXPECT_EQ(volumePercentText(0), QStringLiteral("0%"));
    EXPECT_EQ(volumePercentText(1), QStringLiteral("100%"));

    std::vector<TrackPlay> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({std::nullopt, QStringLiteral("T%1").arg(i), {}, {}});
    const auto shown = sheetHistory(nine);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.front().title, QStringLiteral("T0"));  // stored order: newest first
    EXPECT_EQ(shown.back().title, QStringLiteral("T5"));

    // Paused: still art at 0.75, a plain dark shadow; playing: the art's colour breathing with G.
    EXPECT_EQ(discLook(false, 0.9), (DiscLook{false, 0.4, 24, 0, 0.75}));
    EXPECT_EQ(discLook(true, 1.0), (DiscLook{true, 0.75, 40, 4, 1.0}));
    EXPECT_EQ(sheetPlayGlow(true, 0.5), (PlayGlow{true, 0.55, 25}));
    EXPECT_EQ(sheetPlayGlow(false, 1.0), (PlayGlow{false, 0.45, 22}));
    EXPECT_DOUBLE_EQ(glowAt(0ms), 0);
    EXPECT_DOUBLE_EQ(glowAt(1000ms), 0.5);
    EXPECT_DOUBLE_EQ(glowAt(2000ms), 1);
    EXPECT_DOUBLE_EQ(glowAt(3000ms), 0.5);
    EXPECT_DOUBLE_EQ(glowAt(4500ms), 0.25);
}

TEST(SheetView, TheArtPhaseResumesWhereItStopped) {
    ArtPhase art;
    EXPECT_EQ(art.value(10s), 0);  // not running until something plays
    art.start(1000ms);
    EXPECT_DOUBLE_EQ(art.value(4000ms), 0.5);
    art.stop(4000ms);
    EXPECT_DOUBLE_EQ(art.value(60s), 0.5);  // still while paused
    art.start(60s);
    art.start(61s);                        // already running: no jump
    EXPECT_NEAR(art.value(63s), 0, 1e-9);  // 0.5 + 3 s / 6 s wraps to 0
    EXPECT_NEAR(art.value(64500ms), 0.25, 1e-9);
}

// ---- trend views -----------------------------------------------------------------------------------

std::vector<ListenerSample> samples(std::initializer_list<std::int64_t> counts) {
    std::vector<ListenerSample> out;
    QDateTime t(QDate(2026, 12, 15), QTime(7, 4, 9));
    for (auto c : counts) {
        out.push_back({t, c});
        t = t.addSecs(15);
    }
    return out;
}

TEST(TrendViews, SparklinePoints) {
    struct Case {
        const char *why;
        std::vector<ListenerSample> samples;
        std::vector<QPointF> points;
    };
    const Case cases[] = {
        {"5, 10, 5", samples({5, 10, 5}), {{0, 17}, {50, 1}, {100, 17}}},
        {"two zeros lie 1 above the bottom", samples({0, 0}), {{0, 33}, {100, 33}}},
        {"one sample draws no line", samples({5}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const auto points = sparkPoints(c.samples, QSizeF(100, 34));
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), c.points[i].x(), 1e-9);
            EXPECT_NEAR(points[i].y(), c.points[i].y(), 1e-9);
        }
    }
    Sparkline one(samples({5}), Qt::red);
    EXPECT_TRUE(one.showsCollectingText());
    EXPECT_EQ(kTrendCollectingText, QStringLiteral("Trend wird gesammelt …"));
}

TEST(TrendViews, TableSummaryOrderAndBars) {
    struct Case {
        const char *why;
        std::vector<ListenerSample> samples;
        QString summary;
        std::vector<std::int64_t> rows;
        std::vector<double> fractions;
    };
    const Case cases[] = {
        {"3, 17, 9", samples({3, 17, 9}), QStringLiteral("Min 3 · Max 17 · Ø 10"), {9, 17, 3}, {6.0 / 14, 1.0, 0.06}},
        {"four twelves are full",
         samples({12, 12, 12, 12}),
         QStringLiteral("Min 12 · Max 12 · Ø 12"),
         {12, 12, 12, 12},
         {1, 1, 1, 1}},
        {"a half rounds away from zero", samples({1, 2}), QStringLiteral("Min 1 · Max 2 · Ø 2"), {2, 1}, {1, 0.06}},
        // Counts as far apart as 64 bits hold: their difference does not fit (the sanitizer build
        // stopped here).
        {"the ends of the range",
         samples({std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 0}),
         QStringLiteral("Min -9223372036854775808 · Max 9223372036854775807 · Ø 0"),
         {0, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
         {0.5, 0.06, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(trendSummary(c.samples).text(), c.summary);
        const auto rows = trendRows(c.samples);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].listeners, c.rows[i]);
            EXPECT_NEAR(rows[i].fraction, c.fractions[i], 1e-9);
        }
    }
    EXPECT_EQ(trendRows(samples({3, 17, 9})).back().time, QStringLiteral("07:04:09"));  // the oldest, last
    EXPECT_EQ(trendTime(QDateTime(QDate(2026, 1, 2), QTime(23, 59, 5))), QStringLiteral("23:59:05"));
}

// ---- wiring ----------------------------------------------------------------------------------------

const QString kStations = QStringLiteral("/fm/api/stations");
const QString kStatuses = QStringLiteral("/api/stream/statuses");
const QString kSchedule = QStringLiteral("/fm/api/schedule");

class SheetWiringTest : public ::testing::Test, protected RadioWorld {
protected:
    SheetWiringTest() {
        answers[kStations] = HttpResponse::answer(200, QStringLiteral(R"({"stations":[
            {"id":"pop","name":"Pop","genre":"Charts","availability":"available","streamUrl":"https://s/pop"},
            {"id":"live","name":"Live","genre":"Studio","availability":"available","streamUrl":"https://s/live"}]})"));
        answers[kStatuses] = HttpResponse::answer(
            200,
            QStringLiteral(R"({"pop":{"listeners":4,"listeners_peak":9,"artist":"Queen","title":"Bohemian Rhapsody",
                                           "bitrate":128,"samplerate":44100,"channels":2}})"));
        answers[kSchedule] = HttpResponse::answer(200, QStringLiteral("[]"));
        http->setResponder([this](const HttpRequest &r) {
            return answers.value(r.url.path(), HttpResponse::failure(QStringLiteral("no route")));
        });
        handler = handlerOnFakePlayer(time, &player);
        setAppClipboard(&clipboard);
        window.resize(900, 800);
        bar = new MiniPlayerBar(*service, audio, &window);
        bar->setGeometry(0, 0, 700, 88);
        setWindowTiming(&window, {time.get(), time});
        window.show();
    }
    ~SheetWiringTest() override {
        for (auto *s : window.findChildren<BottomSheet *>()) delete s;
        setAppClipboard(nullptr);
    }
    NowPlayingSheet *sheet() { return window.findChild<NowPlayingSheet *>(); }
    void tapBar() { QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(60, 44)); }

    LogCapture log;
    QHash<QString, HttpResponse> answers;
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<FmBaseHandler> handler;
    AudioLink audio{[this] { return handler.get(); }, {}};
    FakeClipboard clipboard;
    QWidget window;
    MiniPlayerBar *bar = nullptr;
};

TEST_F(SheetWiringTest, ABarTapOpensTheSheetWithTheBarsState) {
    const auto started = service->start();
    bar->setVolume(0.4);
    const int listeners = handler->playerReports().listenerCount();
    tapBar();
    NowPlayingSheet *s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(BottomSheet::containing(s), nullptr);
    EXPECT_EQ(s->volume(), 0.4);
    EXPECT_EQ(s->volumeText(), QStringLiteral("40%"));
    EXPECT_EQ(s->lines().front().text, QStringLiteral("Queen – Bohemian Rhapsody"));
    EXPECT_EQ(s->chips().size(), 5u);  // listeners, bitrate, sample rate, stereo, peak
    EXPECT_TRUE(s->hasTrendCard());    // one sample from the first poll
    EXPECT_EQ(handler->playerReports().listenerCount(), listeners + 1);

    // The sheet's play button is the bar's play/pause.
    QTest::mouseClick(s->playButton(), Qt::LeftButton, {}, s->playButton()->rect().center());
    EXPECT_EQ(player->countCalls(QStringLiteral("play")), 1);
    EXPECT_EQ(s->playState(), PlayState::playing);
    EXPECT_TRUE(s->artRunning());
    EXPECT_EQ(s->playButton()->accessibleName(), QStringLiteral("Pause"));

    // Closing ends the sheet's subscription; later reports reach only the bar.
    delete BottomSheet::containing(s);
    EXPECT_EQ(handler->playerReports().listenerCount(), listeners);
    player->setState(false, ProcessingPhase::ready);
    EXPECT_EQ(bar->playState(), PlayState::buffering);  // the bar's mapping: sound is still wanted
}

// A window closed with the sheet open destroys the sheet itself, not its bottom sheet: its scroll
// area then goes while the drag filter on its viewport is still installed.
TEST_F(SheetWiringTest, DestroyingTheOpenSheetDirectlyIsClean) {
    const auto started = service->start();
    const int listeners = handler->playerReports().listenerCount();
    tapBar();
    ASSERT_NE(sheet(), nullptr);
    delete sheet();
    EXPECT_EQ(handler->playerReports().listenerCount(), listeners);
}

// A dropout while sound is wanted: the sheet shows the reconnect as the bar does, and its button
// pauses it instead of offering "play" while the next attempt is due. Without the wish, the sheet
// shows what the player reports.
TEST_F(SheetWiringTest, TheSheetShowsADropoutAsBufferingAndItsButtonEndsTheReconnect) {
    const auto started = service->start();
    bar->togglePlay();
    player->setState(true, ProcessingPhase::ready);
    tapBar();
    NowPlayingSheet *s = sheet();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(handler->wantPlaying);
    ASSERT_EQ(s->playState(), PlayState::playing);

    player->setState(false, ProcessingPhase::idle);  // the stream dropped
    ASSERT_TRUE(handler->reconnectPending());
    EXPECT_EQ(bar->playState(), PlayState::buffering);
    EXPECT_EQ(s->playState(), PlayState::buffering);
    EXPECT_EQ(s->lines().front().text, QStringLiteral("Verbinde mit dem Stream …"));
    EXPECT_EQ(s->playButton()->accessibleName(), QStringLiteral("Pause"));

    const int plays = player->countCalls(QStringLiteral("play"));
    QTest::mouseClick(s->playButton(), Qt::LeftButton, {}, s->playButton()->rect().center());
    EXPECT_FALSE(handler->wantPlaying);
    EXPECT_FALSE(handler->reconnectPending());
    EXPECT_EQ(s->playState(), PlayState::idle);  // the player had stopped: nothing to resume
    EXPECT_EQ(s->playButton()->accessibleName(), QStringLiteral("Abspielen"));
    time->advance(std::chrono::seconds(70));
    EXPECT_EQ(player->countCalls(QStringLiteral("play")), plays);

    // Nothing wanted: the sheet's own rows.
    player->setState(false, ProcessingPhase::ready);
    EXPECT_EQ(s->playState(), PlayState::paused);
    EXPECT_FALSE(s->artRunning());
    player->setState(false, ProcessingPhase::idle);
    EXPECT_EQ(s->playState(), PlayState::idle);
    player->setState(false, ProcessingPhase::buffering);
    EXPECT_EQ(s->lines().front().text, QStringLiteral("Verbinde mit dem Stream …"));
}

TEST_F(SheetWiringTest, SliderAndMuteReachTheHandlersVolume) {
    const auto started = service->start();
    tapBar();
    NowPlayingSheet *s = sheet();
    ASSERT_NE(s, nullptr);
    s->slideVolumeTo(2.0 / 3);
    EXPECT_EQ(s->volumeText(), QStringLiteral("67%"));
    EXPECT_NEAR(bar->volume(), 0.67, 1e-9);  // the slider moves in whole per cents
    QTest::mouseClick(s->muteButton(), Qt::LeftButton, {}, s->muteButton()->rect().center());
    EXPECT_EQ(s->volume(), 0);
    EXPECT_EQ(s->volumeText(), QStringLiteral("0%"));
    EXPECT_EQ(s->muteButton()->look().icon, icons::volumeOff);
    EXPECT_EQ(s->muteButton()->look().iconColour, QColor::fromRgba(palette::red));
    EXPECT_EQ(s->muteButton()->accessibleName(), QStringLiteral("Stumm"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(s->muteButton())->state().checked);
    s->muteButton()->tap();  // restores the sheet's own last volume
    EXPECT_NEAR(s->volume(), 0.67, 1e-9);
    EXPECT_EQ(player->calls.filter(QStringLiteral("volume")), (QStringList{"volume 0.67", "volume 0", "volume 0.67"}));

    // Arrow keys move the slider.
    s->volumeSlider()->setFocus();
    QTest::keyClick(s->volumeSlider(), Qt::Key_Left);
    EXPECT_NEAR(s->volume(), 0.62, 1e-9);
    EXPECT_NEAR(player->volume, 0.62, 1e-9);
    // The bar's mute still restores the volume before its own last mute (1.0 in a fresh bar).
    bar->toggleVolume();
    bar->toggleVolume();
    EXPECT_NEAR(bar->volume(), 0.62, 1e-9);
}

// A wheel turned over the slider while scrolling the sheet leaves the volume alone; once the slider
// has the focus, the wheel turns it.
TEST_F(SheetWiringTest, TheSliderTakesTheWheelOnlyWithTheFocus) {
    const auto started = service->start();
    tapBar();
    NowPlayingSheet *s = sheet();
    ASSERT_NE(s, nullptr);
    QWidget *slider = s->volumeSlider();
    s->slideVolumeTo(1.0);
    auto wheel = [&](int notches) {
        const QPointF at = QRectF(slider->rect()).center();
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    };
    slider->clearFocus();
    ASSERT_FALSE(slider->hasFocus());
    wheel(-8);
    EXPECT_EQ(s->volume(), 1.0);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    wheel(-2);
    EXPECT_LT(s->volume(), 1.0);
}

TEST_F(SheetWiringTest, WithoutStationsTheBarOpensNothingAndAClearedSelectionEmptiesTheSheet) {
    answers[kStations] = HttpResponse::answer(200, QStringLiteral("[]"));
    const auto started = service->start();
    tapBar();
    EXPECT_EQ(sheet(), nullptr);

    NowPlayingSheet empty(*service, audio, {});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.hold()->isVisibleTo(&empty));
}

TEST_F(SheetWiringTest, ControlsHaveGermanNamesAndTheHoldCallsTheBarsTuner) {
    const auto started = service->start();
    NowPlayingInputs in;
    int tuners = 0;
    in.onOpenTuner = [&] { ++tuners; };
    auto *s = new NowPlayingSheet(*service, audio, std::move(in));
    BottomSheet::open(&window, s);
    EXPECT_EQ(s->stopButton()->accessibleName(), QStringLiteral("Stopp"));
    EXPECT_EQ(s->playButton()->accessibleName(), QStringLiteral("Abspielen"));
    EXPECT_EQ(s->muteButton()->accessibleName(), QStringLiteral("Stumm"));
    EXPECT_EQ(s->volumeSlider()->accessibleName(), QStringLiteral("Lautstärke"));
    EXPECT_EQ(s->favouriteButton()->accessibleName(), QStringLiteral("Favorit: Pop"));
    QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(s->volumeSlider());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    QAccessibleInterface *disc = QAccessible::queryAccessibleInterface(s->hold());
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->role(), QAccessible::Graphic);
    EXPECT_EQ(disc->text(QAccessible::Name), QStringLiteral("Pop – Scheibe"));
    EXPECT_TRUE(disc->state().focusable);

    // Tab walks the sheet's controls and stays inside the open sheet.
    QApplication::setActiveWindow(&window);
    BottomSheet *modal = BottomSheet::containing(s);
    s->hold()->setFocus(Qt::TabFocusReason);
    QStringList walked;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(modal->isAncestorOf(QApplication::focusWidget()));
        walked << QApplication::focusWidget()->accessibleName();
    }
    EXPECT_EQ(walked.mid(0, 6), (QStringList{"Favorit: Pop", "Hörer-Trend als Tabelle öffnen", "Stopp", "Abspielen",
                                             "Stumm", "Lautstärke"}));
    EXPECT_EQ(walked[6], QStringLiteral("Pop – Scheibe"));  // no history: round to the disc again

    QTest::mouseClick(s->favouriteButton(), Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(service->favouriteId(), QStringLiteral("pop"));
    EXPECT_EQ(s->favouriteButton()->look().icon, icons::favorite);

    s->hold()->_start();
    time->advance(1500ms);
    s->hold()->_end(false);
    EXPECT_EQ(tuners, 1);
}

// Every layer over the window holds the keyboard: Tab walks only the topmost layer, and nothing it
// covers can be seen or focused (the bar under the sheet, the sheet under the trend table); Escape
// closes the topmost layer and the focus comes back where the layer was opened from.
TEST_F(SheetWiringTest, EachLayerKeepsTheFocusAndHidesWhatItCovers) {
    const auto started = service->start();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar, Qt::Key_Return);
    NowPlayingSheet *s = sheet();
    ASSERT_NE(s, nullptr);
    BottomSheet *sheetLayer = BottomSheet::containing(s);

    // Tabs a round and more on the topmost layer; no control outside it takes the focus, and what
    // it covers is hidden from the keyboard and from assistive technology.
    const auto walk = [&](BottomSheet *layer, const char *which) {
        SCOPED_TRACE(which);
        for (QWidget *w : window.findChildren<QWidget *>()) {
            if (w == layer || layer->isAncestorOf(w) || w->focusPolicy() == Qt::NoFocus) continue;
            EXPECT_FALSE(w->isVisible()) << w->metaObject()->className() << " " << w->accessibleName().toStdString();
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(w)->state().invisible);
        }
        for (int i = 0; i < 14; ++i) {
            QTest::keyClick(QApplication::focusWidget(), i % 4 == 3 ? Qt::Key_Backtab : Qt::Key_Tab);
            ASSERT_TRUE(layer->isAncestorOf(QApplication::focusWidget()))
                << "Tab " << i << " reached " << QApplication::focusWidget()->metaObject()->className();
        }
    };
    walk(sheetLayer, "the now-playing sheet over the bar");

    s->trendCard()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s->trendCard(), Qt::Key_Return);
    auto *table = window.findChild<TrendTableSheet *>();
    ASSERT_NE(table, nullptr);
    BottomSheet *tableLayer = BottomSheet::containing(table);
    EXPECT_FALSE(s->trendCard()->isVisible());
    walk(tableLayer, "the trend table over the sheet");

    const QPointer<BottomSheet> tableGone = tableLayer;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil(*time, [&] { return !tableGone; }));
    EXPECT_TRUE(s->trendCard()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), s->trendCard());
    EXPECT_FALSE(bar->isVisible());

    const QPointer<BottomSheet> sheetGone = sheetLayer;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil(*time, [&] { return !sheetGone; }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), bar);

    // A screen reader opens the sheet with the bar's press action, as Enter does.
    QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(bar)->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList{"Return"});
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_NE(sheet(), nullptr);
}

// The disc's glow reaches up to the sheet's top edge and fades there: no hard line where the
// strip with the drag handle ends (28 px down), whatever plays.
TEST_F(SheetWiringTest, TheDiscsGlowIsNotCutBelowTheHandle) {
    const auto started = service->start();
    tapBar();
    NowPlayingSheet *s = sheet();
    ASSERT_NE(s, nullptr);
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "stopped");
        if (playing) QTest::mouseClick(s->playButton(), Qt::LeftButton, {}, s->playButton()->rect().center());
        const QImage image = s->grab().toImage();
        // Down a column just beside the disc (210 wide, in the middle), from below the handle past
        // the disc's top: the largest step between neighbouring rows.
        const int x = image.width() / 2 - 105 - 16;
        int worst = 0, at = 0;
        for (int y = kSheetHandleTop + 8; y < 60; ++y) {
            const QColor a = image.pixelColor(x, y), b = image.pixelColor(x, y + 1);
            const int step =
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            if (step > worst) {
                worst = step;
                at = y;
            }
        }
        EXPECT_LE(worst, 6) << "between rows " << at << " and " << at + 1;
    }
}

}  // namespace
}  // namespace tamsel
