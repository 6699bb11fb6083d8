// The handler on the real GStreamer player (a fake sink) against a live MP3 stream on 127.0.0.1:
// it plays, comes back by itself after the server hangs up or stalls, and refuses stream URLs of
// other schemes before GStreamer sees them. Real time: these wait for real streams.
#include "async_wait.h"
#include "audio/fm_base_handler.h"
#include "platform/debug_log.h"
#include "platform/fake_audio_session.h"
#include "platform/gst_audio_player.h"
#include "test_stream_server.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

using testing::finish;
using testing::headlessOptions;
using testing::TestStreamServer;
using testing::waitUntil;

// Plays a generated MP3 from a local server through the handler and the GStreamer player, then
// disturbs the stream or its URL and watches what the handler does. The tests judge by two things,
// the state of the player and the number of connections the server has accepted, where a second
// connection means a reconnect. The MP3 is made once for the suite, while each test has its own
// server, player and handler. Everything runs in real time, so the limits in the waits are part of
// what is tested.
class StreamResilienceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mp3() = TestStreamServer::makeMp3(6); }
    // A function-local static, handed out by reference so that SetUpTestSuite can fill it and each
    // test's server can read it.
    static QByteArray &mp3() {
        static QByteArray data;
        return data;
    }
    void SetUp() override {
        ASSERT_FALSE(mp3().isEmpty()) << "sox could not generate the test stream";
        server = std::make_unique<TestStreamServer>(mp3());
        ASSERT_TRUE(server->start());
        auto real = std::make_unique<GstAudioPlayer>(headlessOptions());
        // Saved before the move hands the player to the handler.
        gst = real.get();
        handler = std::make_unique<TamselAudioHandler>(AudioHandlerDeps{
            std::move(real), systemScheduler(), &systemClock(), &session, &lifecycle, server->url("/fm-logo.png")});
        station.name = QStringLiteral("Rock");
        station.genre = QStringLiteral("Rock");
        station.availability = Availability::available;
        station.streamUrl = server->url(QStringLiteral("/rock.mp3"));
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp gave up early, and then there is no handler
        // yet. Otherwise the stop is waited for, so that playback ends while the server still
        // exists.
        if (handler) finish(handler->stop(), 5000);
    }
    // The playing flag can be set while the stream is still loading or buffering, so the phase has
    // to be ready as well.
    bool playingReady() const { return gst->playing() && gst->phase() == ProcessingPhase::ready; }

    // Declared first, so it is there before the handler is built and until after it is destroyed.
    LogCapture log;
    FakeAudioSession session;
    AppLifecycle lifecycle;
    std::unique_ptr<TestStreamServer> server;
    GstAudioPlayer *gst = nullptr;
    std::unique_ptr<FmBaseHandler> handler;
    Station station;
};

TEST_F(StreamResilienceTest, ComesBackByItselfAfterTheServerHangsUp) {
    std::vector<PlayerReport> reports;
    // Listens before playback starts: the loading phase can be over before a later look at the
    // state would catch it.
    auto sub = handler->playerReports().listen([&](const PlayerReport &r) { reports.push_back(r); });
    handler->playStation(station);
    ASSERT_TRUE(waitUntil([&] { return playingReady(); }, 10000));
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                            [](const PlayerReport &r) { return r.phase == ProcessingPhase::loading; }));
    EXPECT_EQ(handler->sessionState().processingState, ProcessingPhase::ready);

    server->cutAll();
    // The loss has to be seen first; otherwise the next wait could start while the old stream
    // still counts as playing.
    ASSERT_TRUE(waitUntil([&] { return !playingReady(); }, 10000)) << "the cut went unnoticed";
    // The first reconnect after playing waits 1 s.
    ASSERT_TRUE(waitUntil([&] { return playingReady() && server->connectionsAccepted() >= 2; }, 10000));
    EXPECT_TRUE(handler->wantPlaying);
    // The attempt count is back at 0 once the stream plays again.
    EXPECT_EQ(handler->reconnectAttempts(), 0);
}

TEST_F(StreamResilienceTest, ASilentStallIsReconnectedWithin15Seconds) {
    handler->playStation(station);
    ASSERT_TRUE(waitUntil([&] { return playingReady(); }, 10000));
    // The connection stays open but goes quiet, so no hang-up tells the player about it; only the
    // missing data can.
    server->stallAll();
    ASSERT_TRUE(waitUntil([&] { return server->connectionsAccepted() >= 2; }, 15000))
        << "still waiting on a stalled connection";
    ASSERT_TRUE(waitUntil([&] { return playingReady(); }, 5000));
}

TEST_F(StreamResilienceTest, OtherSchemesNeverReachGStreamer) {
    // GStreamer can open file URLs by itself, so the refusal has to come before the URL is loaded,
    // which the count of 0 below confirms.
    station.streamUrl = QStringLiteral("file:///etc/hostname");
    handler->playStation(station);
    // The start runs asynchronously; the log and the flags are final only once it has ended.
    ASSERT_TRUE(waitUntil([&] { return !handler->starting(); }, 5000));
    const QStringList errors = log.linesStartingWith(QStringLiteral("audio _start error: "));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("refused stream URL"))) << errors[0].toStdString();
    EXPECT_EQ(gst->urlsLoaded(), 0);
    EXPECT_FALSE(handler->reconnectPending()) << "refused for good: never tried again";
    EXPECT_FALSE(handler->wantPlaying);
    EXPECT_EQ(server->connectionsAccepted(), 0);
}

}  // namespace
}  // namespace tamsel
