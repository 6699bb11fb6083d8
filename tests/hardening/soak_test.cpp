// Eight hours of the radio tab in virtual time against a server whose answers change at every
// poll: stations come and go from the status document, ids repeat, unknown ids turn up, counts
// jump (also as texts or null), titles cycle through more tracks than the history keeps, and now
// and then a poll fails. The live service, its histories and trends, the radio tab, the mini player
// bar and, for a while, the now-playing sheet run on the real code; the player and HTTP are
// doubles.
//
// It holds: histories and trends never pass their caps and cover only ids that were answered; the
// heap after the eighth hour is what it was after the first (give or take a little); the screens'
// widgets do not pile up; every listener and timer the screens registered is gone with them; each
// poll notifies once at most; no notice piles up.
#include "audio/fm_base_handler.h"
#include "fake_playback.h"
#include "live/live_radio_service.h"
#include "platform/debug_log.h"
#include "platform/fake_audio_player.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "platform/virtual_time.h"
#include "radio/now_playing_sheet.h"
#include "radio/player_screen.h"
#include "ui/bottom_sheet.h"
#include "ui/notices.h"
#include "ui/window_timing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <malloc.h>

#include <random>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime: the bytes its allocator hands out now.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tamsel {
namespace {

std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

const QStringList kStationIds{QStringLiteral("pop"),     QStringLiteral("rock"),  QStringLiteral("schlager"),
                              QStringLiteral("live"),    QStringLiteral("remix"), QStringLiteral("jazz"),
                              QStringLiteral("klassik"), QStringLiteral("chill")};
// Ids the station list does not have; the status document names them now and then.
const QStringList kStrangerIds{QStringLiteral("test"), QStringLiteral("old-pop"), QStringLiteral("x")};

// The server: every statuses answer differs from the one before, from a fixed seed.
class ChangingServer final : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        const QString path = request.url.path();
        if (path == u"/fm/api/stations") co_return HttpResponse::answer(200, stations());
        if (path == u"/fm/api/schedule")
            co_return HttpResponse::answer(
                200,
                QStringLiteral(R"([{"day":"Montag","timeStart":"06:00","timeEnd":"10:00","show":"M","host":"A"}])"));
        if (path == u"/api/stream/statuses") co_return statuses();
        co_return HttpResponse::failure(QStringLiteral("no route"));
    }

    std::set<QString> answeredIds;
    int polls = 0;

private:
    QString stations() {
        QJsonArray list;
        for (const QString &id : kStationIds)
            list.append(QJsonObject{{"id", id},
                                    {"name", id.toUpper()},
                                    {"genre", "G"},
                                    {"availability", "available"},
                                    {"streamUrl", "https://s/" + id}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"stations", list}}).toJson(QJsonDocument::Compact));
    }

    HttpResponse statuses() {
        ++polls;
        const int roll = pick(0, 99);
        if (roll < 3) return HttpResponse::failure(QStringLiteral("connection reset"));
        if (roll < 5) return HttpResponse::answer(503, QStringLiteral(R"({"error":"busy"})"));
        QJsonObject doc;
        for (const QString &id : kStationIds + kStrangerIds) {
            const bool stranger = kStrangerIds.contains(id);
            if (pick(0, 99) < (stranger ? 80 : 15)) continue;  // not in this answer
            answeredIds.insert(id);
            if (pick(0, 9) == 0) {
                doc[id] = QJsonValue::Null;
                continue;
            }
            // Counts jump: 0 to a million, sometimes as a text.
            const int listeners = pick(0, 3) == 0 ? pick(0, 1000000) : pick(0, 500);
            QJsonObject status{{"bitrate", 128}, {"channels", 2}, {"server_type", "audio/mpeg"}};
            status["listeners"] = pick(0, 4) == 0 ? QJsonValue(QString::number(listeners)) : QJsonValue(listeners);
            // Sixty tracks, more than a history keeps; the same one often stays for a few polls.
            const int track = (polls / pick(1, 4) + pick(0, 1)) % 60;
            status["artist"] = QStringLiteral("Artist %1").arg(track % 7);
            status["title"] = track % 13 == 0 ? QStringLiteral("Unknown") : QStringLiteral("Track %1").arg(track);
            doc[id] = status;
        }
        return HttpResponse::answer(200, QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact)));
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
    std::mt19937 _random{20261216};
};

class Soak : public ::testing::Test {
protected:
    void poll(bool turnEventLoop) {
        time->advance(kStatusPollPeriod);
        // Widgets replaced by a rebuild go at the next turn of the event loop. Painting every poll
        // would make the run slow without showing more: the loop turns every few polls.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (turnEventLoop) QCoreApplication::processEvents();
    }

    LogCapture log;
    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    std::shared_ptr<ChangingServer> server = std::make_shared<ChangingServer>();
    MethodChannel channel{QString::fromLatin1(kPermissionsChannelName)};
    LocalPrefs prefs{channel};
    std::unique_ptr<LiveRadioService> service =
        std::make_unique<LiveRadioService>(server, *time, time, prefs, LiveSettings::defaults());
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<FmBaseHandler> handler = handlerOnFakePlayer(time, &player);
    AudioLink audio{[this] { return handler.get(); }, {}};
};

TEST_F(Soak, EightHoursOfChangingAnswersLeaveNothingBehind) {
    int notifications = 0;
    Subscription counting = service->addListener([&] { ++notifications; });
    const int timersBefore = time->pendingTimers();

    auto screen = std::make_unique<PlayerScreen>(*service, audio);
    screen->resize(1280, 720);
    screen->show();
    setWindowTiming(screen.get(), {time.get(), time});
    NoticeHost *notices = NoticeHost::of(screen.get());
    time->runDue();
    ASSERT_EQ(service->stations().size(), 8u);
    screen->playStationById(QStringLiteral("pop"));
    ASSERT_EQ(screen->playState(), PlayState::playing);
    const std::size_t screenListeners = service->listenerCount();

    constexpr int kPollsPerHour = 3600 / 15;
    std::size_t heapAtEndOf[9] = {};
    int widgetsAfterFirstHour = 0;
    QPointer<NowPlayingSheet> sheet;
    int mostNotificationsInAPoll = 0;
    int mostTimers = 0;
    for (int hour = 1; hour <= 8; ++hour) {
        if (hour == 3 || hour == 6) {
            sheet = NowPlayingSheet::open(screen.get(), *service, audio,
                                          NowPlayingInputs{PlayState::playing, 1.0, {}, {}, {}, {}});
            ASSERT_TRUE(sheet);
        }
        if (hour == 4 || hour == 7) {
            ASSERT_TRUE(sheet);
            BottomSheet::containing(sheet)->dismiss();
            // The closing slide runs on the window's virtual time.
            EXPECT_TRUE(runUntil(*time, [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !sheet;
            })) << "the sheet did not close";
            EXPECT_EQ(service->listenerCount(), screenListeners) << "the sheet left a listener behind";
        }
        // Now and then the listener switches stations; history goes on for the new one.
        if (hour % 2 == 0) screen->playStationById(kStationIds[hour % kStationIds.size()]);
        for (int i = 0; i < kPollsPerHour; ++i) {
            const int before = notifications;
            poll(i % 20 == 0);
            mostNotificationsInAPoll = std::max(mostNotificationsInAPoll, notifications - before);
            mostTimers = std::max(mostTimers, time->pendingTimers());
        }
        for (const QString &id : kStationIds + kStrangerIds) {
            EXPECT_LE(service->historyOf(id).size(), kHistoryCap) << id.toStdString();
            EXPECT_LE(service->trendOf(id).size(), kTrendCap) << id.toStdString();
        }
        EXPECT_LE(notices->queued(), 1) << "hour " << hour;
        log.clear();
        heapAtEndOf[hour] = heapInUse();
        if (hour == 1) widgetsAfterFirstHour = static_cast<int>(screen->findChildren<QObject *>().size());
    }

    // Full histories and trends where the listener listened and where statuses came.
    EXPECT_EQ(service->trendOf(QStringLiteral("pop")).size(), kTrendCap);
    EXPECT_EQ(service->historyOf(QStringLiteral("pop")).size(), kHistoryCap);
    EXPECT_TRUE(service->historyOf(QStringLiteral("test")).empty()) << "never selected, never heard";
    for (const QString &id : kStationIds + kStrangerIds)
        if (!server->answeredIds.contains(id)) {
            EXPECT_TRUE(service->trendOf(id).empty()) << id.toStdString();
        }

    EXPECT_EQ(server->polls, 8 * kPollsPerHour + 1);
    EXPECT_LE(mostNotificationsInAPoll, 1);
    EXPECT_LE(notifications, server->polls + 8 + 4) << "one per poll, per station switch and the start";
    EXPECT_LE(mostTimers, timersBefore + 4);

    const int widgetsAtEnd = static_cast<int>(screen->findChildren<QObject *>().size());
    std::printf("heap at the end of each hour (bytes):");
    for (int hour = 1; hour <= 8; ++hour) std::printf(" %zu", heapAtEndOf[hour]);
    std::printf("\nscreen objects after hour 1: %d, after hour 8: %d\n", widgetsAfterFirstHour, widgetsAtEnd);
    std::printf("polls %d, notifications %d (at most %d in one poll), timers at most %d (%d before the screen)\n",
                server->polls, notifications, mostNotificationsInAPoll, mostTimers, timersBefore);
    // Hours in which the sheet neither opens nor closes leave the heap where it was, station
    // switches included. (The sheet keeps its painted shadows for the process's life, one set per
    // station colour it showed: the heap steps up when it opens on a station it has not shown.)
    const auto grewBy = [&](int from, int to) {
        return static_cast<double>(heapAtEndOf[to]) - static_cast<double>(heapAtEndOf[from]);
    };
    EXPECT_LT(grewBy(1, 2), 256 * 1024) << "hour 2";
    EXPECT_LT(grewBy(4, 5), 256 * 1024) << "hour 5";
    EXPECT_LT(grewBy(7, 8), 256 * 1024) << "hour 8";
    EXPECT_EQ(widgetsAtEnd, widgetsAfterFirstHour);

    // The screen gone, only the test's own listener and the service's poll timer remain.
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(service->listenerCount(), 1u);
    handler.reset();
    EXPECT_EQ(time->pendingTimers(), 1) << "the status poll is the only timer left";
    service.reset();
    EXPECT_EQ(time->pendingTimers(), 0);
}

}  // namespace
}  // namespace tamsel
