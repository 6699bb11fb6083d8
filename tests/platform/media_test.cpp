// The media seams: event streams, and the GStreamer player against a live MP3 (and AAC) stream on
// 127.0.0.1 (a fake sink: decoded and timed as for real, without a device).
#include "async_wait.h"
#include "platform/debug_log.h"
#include "platform/event_stream.h"
#include "platform/gst_audio_player.h"
#include "platform/gst_runtime.h"
#include "test_stream_server.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>
namespace tamsel {
namespace {

using testing::finish;
using testing::headlessOptions;
using testing::TestStreamServer;
using testing::waitUntil;

TEST(EventStream, ReplaysLatestAndToleratesCancelDuringDelivery) {
    ReplayStream<int> stream(1);
    std::vector<int> a, b;
    Subscription subB;
    auto subA = stream.listen([&](const int &v) {
        a.push_back(v);
        if (v == 2) subB.cancel();  // another listener, cancelled while a value is delivered
    });
    subB = stream.listen([&](const int &v) { b.push_back(v); });
    stream.push(2);
    stream.push(3);
    EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b, (std::vector<int>{1}));
    EXPECT_EQ(stream.listenerCount(), 1);

    Subscription outlives;
    {
        EventStream<int> shortLived;
        outlives = shortLived.listen([](const int &) {});
    }
    outlives.cancel();  // the stream is gone: nothing to do, no crash
    EXPECT_FALSE(outlives.isActive());
}

// A listener that throws, on values, errors and the replay inside listen(), is logged as one line
// and keeps neither the listeners after it nor its own subscription from working.
TEST(EventStream, AListenerThatThrowsIsLoggedAndTheLaterListenersStillGetEachValue) {
    LogCapture log;
    ReplayStream<int> stream(1);
    auto thrower = stream.listen([](const int &v) { throw std::runtime_error("bad " + std::to_string(v)); },
                                 [](const QString &) { throw 42; });
    std::vector<int> values;
    QStringList errors;
    auto after = stream.listen([&](const int &v) { values.push_back(v); }, [&](const QString &e) { errors << e; });
    stream.push(2);
    stream.pushError(QStringLiteral("down"));

    EXPECT_EQ(values, (std::vector<int>{1, 2}));
    EXPECT_EQ(errors, QStringList{"down"});
    EXPECT_EQ(log.lines(),
              (QStringList{"listener error: bad 1", "listener error: bad 2", "listener error: unknown error"}));
    EXPECT_TRUE(thrower.isActive());
    EXPECT_EQ(stream.listenerCount(), 2);
}

TEST(StreamUrl, OnlyHttpAndHttpsAreAllowed) {
    struct Case {
        const char *url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8000/rock.mp3", true},
        {"https://stream.example.org/live", true},
        {"HTTPS://stream.example.org/live", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"ftp://example.org/a.mp3", false},
        {"lavf://http://example.org/a.mp3", false},
        {"av://lavfi:sine", false},
        {"memory://abc", false},
        {"http:/no-host", false},
        {"", false},
    };
    for (const auto &c : cases) EXPECT_EQ(isAllowedStreamUrl(QString::fromUtf8(c.url)), c.allowed) << c.url;

    // What a player gets: the scheme in lower case, which libmpv's protocol table needs ("HTTP://"
    // was "Protocol not found", and the handler reconnected for ever).
    EXPECT_EQ(playableStreamUrl(QStringLiteral("HTTP://Stream.Example.org:8000/Live.mp3")),
              QStringLiteral("http://stream.example.org:8000/Live.mp3"));
    EXPECT_EQ(playableStreamUrl(QStringLiteral("hTtPs://s/a b")), std::nullopt) << "no space in a strict URL";
    EXPECT_EQ(playableStreamUrl(QStringLiteral("FILE:///etc/passwd")), std::nullopt);
}

class GstPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mp3() = TestStreamServer::makeMp3(6); }
    static QByteArray &mp3() {
        static QByteArray data;
        return data;
    }
    void SetUp() override {
        ASSERT_FALSE(mp3().isEmpty()) << "sox could not generate the test stream";
        server = std::make_unique<TestStreamServer>(mp3());
        ASSERT_TRUE(server->start());
        // GStreamer's start-up (a second or more under the sanitizers) is not what these tests time.
        GstRuntime::preload();
        GstRuntime::awaitOpening();
        makePlayer();
    }
    void makePlayer(double networkTimeoutSeconds = 2.0) {
        player = std::make_unique<GstAudioPlayer>(headlessOptions(networkTimeoutSeconds));
        reportSub = player->reports().listen([this](const PlayerReport &r) { reports.push_back(r); });
        phaseSub = player->phases().listen([this](const ProcessingPhase &p) { phases.push_back(p); });
        errorSub = player->errors().listen([this](const PlaybackError &e) { errors.push_back(e); });
    }
    void TearDown() override {
        if (player) finish(player->stop(), 5000);
    }
    bool sawPhase(ProcessingPhase p) const { return std::find(phases.begin(), phases.end(), p) != phases.end(); }
    // Loads the URL and plays until audio has been played for a while.
    void playUntilHeard(const QString &url) {
        auto load = finish(player->setUrl(url), 10000);
        ASSERT_TRUE(load->done);
        ASSERT_FALSE(load->error) << load->error->toStdString();
        finish(player->play(), 1000);
        ASSERT_TRUE(waitUntil([&] { return player->phase() == ProcessingPhase::ready; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return player->position().count() > 300; }, 10000)) << "no audio played";
    }
    static bool pluginLoaded(const char *name) {
        GstPlugin *plugin = gst_registry_find_plugin(gst_registry_get(), name);
        const bool loaded = plugin && gst_plugin_is_loaded(plugin);
        if (plugin) gst_object_unref(plugin);
        return loaded;
    }

    std::unique_ptr<TestStreamServer> server;
    std::unique_ptr<GstAudioPlayer> player;
    std::vector<PlayerReport> reports;
    std::vector<ProcessingPhase> phases;
    std::vector<PlaybackError> errors;
    Subscription reportSub, phaseSub, errorSub;
};

// The program starts GStreamer in the background and waits for that before it ends; with nothing
// begun that must not block, and once something has, it must not return before it finished.
TEST(GstRuntimeOpening, IsAwaitedOnlyOnceItBeganAndFindsTheMp3Path) {
    if (!GstRuntime::opened().isFinished()) {  // not when an earlier test in this process opened it
        GstRuntime::awaitOpening();
        EXPECT_FALSE(GstRuntime::opened().isFinished()) << "waiting must not start the opening";
    }
    GstRuntime::preload();
    GstRuntime::awaitOpening();
    EXPECT_TRUE(GstRuntime::isOpen());
    EXPECT_EQ(GstRuntime::error(), QString());
}

TEST_F(GstPlayerTest, LoadsThenPlaysALiveStreamThroughItsPhases) {
    playUntilHeard(server->url());
    const std::vector<ProcessingPhase> expected{ProcessingPhase::loading, ProcessingPhase::buffering,
                                                ProcessingPhase::ready};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(reports.back(), (PlayerReport{true, ProcessingPhase::ready}));
    EXPECT_EQ(player->decoderName(), QStringLiteral("mpg123audiodec"));
    EXPECT_FALSE(pluginLoaded("libav")) << "the AAC decoder loaded for an MP3 stream";
    EXPECT_GE(player->bufferedPosition(), player->position());

    finish(player->pause(), 1000);
    EXPECT_FALSE(player->playing());
    waitUntil([] { return false; }, 300);  // the pause reaches the pipeline
    const auto held = player->position();
    waitUntil([] { return false; }, 500);
    EXPECT_LT((player->position() - held).count(), 100) << "played on while paused";
    finish(player->stop(), 1000);
    EXPECT_EQ(player->phase(), ProcessingPhase::idle);
    EXPECT_EQ(player->position().count(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(GstPlayerTest, AnAacStreamPlaysWithTheAacDecoderLoadedOnlyThen) {
    const QByteArray aac = TestStreamServer::makeAac(6);
    ASSERT_FALSE(aac.isEmpty()) << "ffmpeg could not make the AAC stream";
    TestStreamServer station(aac, 12000, 48000, "audio/aac");
    ASSERT_TRUE(station.start());
    EXPECT_FALSE(pluginLoaded("libav"));
    playUntilHeard(station.url(QStringLiteral("/live.aac")));
    EXPECT_EQ(player->decoderName(), QStringLiteral("avdec_aac"));
    EXPECT_TRUE(pluginLoaded("libav"));
    EXPECT_TRUE(errors.empty());
}

// A pause asked for before the stream loads holds once it has.
TEST_F(GstPlayerTest, APauseAskedBeforeTheLoadHolds) {
    finish(player->pause(), 1000);
    auto load = finish(player->setUrl(server->url()), 10000);
    ASSERT_TRUE(load->done);
    ASSERT_FALSE(load->error) << load->error->toStdString();
    EXPECT_FALSE(waitUntil([&] { return player->position().count() > 300; }, 1500)) << "played while paused";
    EXPECT_FALSE(player->playing());
    finish(player->play(), 1000);
    EXPECT_TRUE(waitUntil([&] { return player->position().count() > 300; }, 10000)) << "no audio played";
}

TEST_F(GstPlayerTest, RefusedUrlsNeverReachGStreamer) {
    server->redirect("/to-file", "file:///etc/hostname");
    for (const char *url :
         {"file:///etc/hostname", "av://lavfi:sine", "lavf://file:///etc/hostname", "/etc/hostname", "souphttpsrc"}) {
        SCOPED_TRACE(url);
        auto load = finish(player->setUrl(QString::fromUtf8(url)), 1000);
        ASSERT_TRUE(load->done);
        ASSERT_TRUE(load->error);
        EXPECT_TRUE(load->error->startsWith(QStringLiteral("refused stream URL"))) << load->error->toStdString();
    }
    EXPECT_EQ(player->urlsLoaded(), 0);
    EXPECT_EQ(player->phase(), ProcessingPhase::idle);

    // A redirect is checked like the URL it came from.
    auto load = finish(player->setUrl(server->url(QStringLiteral("/to-file"))), 10000);
    ASSERT_TRUE(load->done);
    ASSERT_TRUE(load->error);
    EXPECT_TRUE(load->error->startsWith(QStringLiteral("refused redirect"))) << load->error->toStdString();
    EXPECT_EQ(player->urlsLoaded(), 1);
}

TEST_F(GstPlayerTest, RedirectsAreFollowedAndLoopsEnd) {
    server->redirect("/moved", server->url(QStringLiteral("/live.mp3")).toUtf8());
    server->redirect("/relative", "/moved");
    playUntilHeard(server->url(QStringLiteral("/relative")));
    EXPECT_EQ(player->urlsLoaded(), 3);

    server->redirect("/loop", "/loop");
    auto load = finish(player->setUrl(server->url(QStringLiteral("/loop"))), 15000);
    ASSERT_TRUE(load->done);
    ASSERT_TRUE(load->error);
    EXPECT_TRUE(load->error->startsWith(QStringLiteral("too many redirects"))) << load->error->toStdString();
}

TEST_F(GstPlayerTest, AStreamThatCannotBeOpenedFailsTheLoad) {
    auto load = finish(player->setUrl(server->url(QStringLiteral("/missing"))), 10000);
    ASSERT_TRUE(load->done);
    ASSERT_TRUE(load->error);
    EXPECT_EQ(*load->error, QStringLiteral("HTTP 404 Not Found"));
    EXPECT_EQ(player->phase(), ProcessingPhase::idle);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(errors.empty()) << "a failed load is reported by setUrl alone";
}

TEST_F(GstPlayerTest, ANewerLoadFailsTheOlderOne) {
    auto first = testing::track(player->setUrl(server->url(QStringLiteral("/a.mp3"))));
    auto second = finish(player->setUrl(server->url(QStringLiteral("/b.mp3"))), 10000);
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->error, QStringLiteral("loading was replaced by another stream"));
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(second->error);
    auto third = testing::track(player->setUrl(server->url(QStringLiteral("/c.mp3"))));
    finish(player->stop(), 1000);
    ASSERT_TRUE(waitUntil([&] { return third->done; }, 1000));
    EXPECT_EQ(third->error, QStringLiteral("loading was stopped"));
}

TEST_F(GstPlayerTest, ServerHangingUpCompletesTheStream) {
    playUntilHeard(server->url());
    server->cutAll();
    ASSERT_TRUE(waitUntil([&] { return player->phase() == ProcessingPhase::completed; }, 15000));
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(errors.empty());
}

// The queue runs dry (the stall signal: buffering, from a burst of 1.5 s), then the stream fails
// once nothing came for the network time-out (2 s here).
TEST_F(GstPlayerTest, ASilentStallShowsAsBufferingThenFailsWithinTheNetworkTimeout) {
    TestStreamServer station(mp3(), 16000, 24000);
    ASSERT_TRUE(station.start());
    playUntilHeard(station.url());
    phases.clear();
    QElapsedTimer stalled;
    stalled.start();
    station.stallAll();
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }, 15000));
    // Not before the time-out (less the server's last tick and the coarse timer's slack).
    EXPECT_GE(stalled.elapsed(), 1800);
    EXPECT_LT(stalled.elapsed(), 2000 + 3000);  // a loaded machine gives the checks some slack
    EXPECT_EQ(phases.front(), ProcessingPhase::buffering) << "the queue ran dry unnoticed";
    EXPECT_EQ(player->phase(), ProcessingPhase::idle);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(errors.front().message.startsWith(QStringLiteral("no data from the stream for 2 s")))
        << errors.front().message.toStdString();
}

// A server that takes the connection and never answers fails the load within the time-out.
TEST_F(GstPlayerTest, AServerThatNeverAnswersFailsTheLoad) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer t;
    t.start();
    auto load = finish(player->setUrl(QStringLiteral("http://127.0.0.1:%1/live.mp3").arg(silent.serverPort())), 10000);
    ASSERT_TRUE(load->done);
    ASSERT_TRUE(load->error);
    EXPECT_GE(t.elapsed(), 1800);
    EXPECT_LT(t.elapsed(), 2000 + 3000);
    EXPECT_TRUE(load->error->startsWith(QStringLiteral("no data from the stream"))) << load->error->toStdString();
}

// A live stream needs seconds of buffer: a server that sends far more at once (here 40 s) has the
// player hold at most the queue's share of it while paused, then block the connection.
TEST_F(GstPlayerTest, TheQueueHoldsSecondsNotEverythingTheServerSends) {
    TestStreamServer generous(mp3(), 16000, 640000);
    ASSERT_TRUE(generous.start());
    finish(player->pause(), 1000);
    auto load = finish(player->setUrl(generous.url()), 10000);
    ASSERT_FALSE(load->error);
    ASSERT_TRUE(waitUntil([&] { return player->phase() == ProcessingPhase::ready; }, 10000));
    waitUntil([] { return false; }, 1000);
    const auto held = player->bufferedPosition() - player->position();
    EXPECT_GT(held.count(), 5000) << "the queue holds less than the burst it could";
    EXPECT_LE(held.count(), int(kQueueSeconds * 1000) + 500);
}

}  // namespace
}  // namespace tamsel
