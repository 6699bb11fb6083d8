// The media seams: event streams, and the libmpv player against a live MP3 stream on 127.0.0.1
// (audio output "null": decoded and timed as for real, without a device).
#include "async_wait.h"
#include "platform/debug_log.h"
#include "platform/event_stream.h"
#include "platform/mpv_audio_player.h"
#include "platform/mpv_library.h"
#include "test_stream_server.h"

#include <gtest/gtest.h>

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
}

class MpvPlayerTest : public ::testing::Test {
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
        player = std::make_unique<MpvAudioPlayer>(headlessOptions(2.0));
        reportSub = player->reports().listen([this](const PlayerReport &r) { reports.push_back(r); });
        phaseSub = player->phases().listen([this](const ProcessingPhase &p) { phases.push_back(p); });
        errorSub = player->errors().listen([this](const PlaybackError &e) { errors.push_back(e); });
    }
    void TearDown() override {
        if (player) finish(player->stop(), 5000);
    }
    bool sawPhase(ProcessingPhase p) const { return std::find(phases.begin(), phases.end(), p) != phases.end(); }

    std::unique_ptr<TestStreamServer> server;
    std::unique_ptr<MpvAudioPlayer> player;
    std::vector<PlayerReport> reports;
    std::vector<ProcessingPhase> phases;
    std::vector<PlaybackError> errors;
    Subscription reportSub, phaseSub, errorSub;
};

TEST(MpvAudioOutput, OnlyTheSoundSystemsTheDesktopRunsInItsOrder) {
    struct Case {
        const char *why;
        std::map<std::string, QString> env;
        QStringList paths;  // what exists
        QString outputs;
    };
    const QString run = QStringLiteral("/run/user/1000");
    const Case cases[] = {
        {"no sound server: ALSA alone, no probe of an absent PipeWire", {{"XDG_RUNTIME_DIR", run}}, {}, "alsa"},
        {"PulseAudio's socket", {{"XDG_RUNTIME_DIR", run}}, {run + "/pulse/native"}, "pulse,alsa"},
        {"a PulseAudio server named", {{"PULSE_SERVER", "unix:/tmp/p/native"}}, {}, "pulse,alsa"},
        {"PipeWire with its PulseAudio stand-in",
         {{"XDG_RUNTIME_DIR", run}},
         {run + "/pipewire-0", run + "/pulse/native"},
         "pipewire,pulse,alsa"},
        {"PipeWire under another name",
         {{"XDG_RUNTIME_DIR", run}, {"PIPEWIRE_REMOTE", "pw-1"}},
         {run + "/pw-1"},
         "pipewire,alsa"},
        {"PipeWire named elsewhere than its default",
         {{"XDG_RUNTIME_DIR", run}, {"PIPEWIRE_REMOTE", "pw-1"}},
         {run + "/pipewire-0"},
         "alsa"},
        {"no runtime folder: its sockets cannot be there", {}, {"/pipewire-0", "/pulse/native"}, "alsa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString got = desktopAudioOutputs(
            [&](const char *name) {
                const auto it = c.env.find(name);
                return it == c.env.end() ? QString() : it->second;
            },
            [&](const QString &path) { return c.paths.contains(path); });
        EXPECT_EQ(got, c.outputs);
    }
}

// The program waits for the opening before it ends; with nothing begun that must not block, and
// once something has, it must not return before the libraries are all initialised.
TEST(MpvLibraryOpening, IsAwaitedOnlyOnceItBegan) {
    if (!MpvLibrary::opened().isFinished()) {  // not when an earlier test in this process opened it
        MpvLibrary::awaitOpening();
        EXPECT_FALSE(MpvLibrary::opened().isFinished()) << "waiting must not start the opening";
    }
    MpvLibrary::preload();
    MpvLibrary::awaitOpening();
    EXPECT_TRUE(MpvLibrary::opened().isFinished());
    EXPECT_NO_THROW(MpvLibrary::get());
}

TEST_F(MpvPlayerTest, LoadsThenPlaysALiveStream) {
    auto load = finish(player->setUrl(server->url()), 10000);
    ASSERT_TRUE(load->done);
    EXPECT_FALSE(load->error) << load->error->toStdString();
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), ProcessingPhase::loading);
    finish(player->play(), 1000);
    ASSERT_TRUE(waitUntil([&] { return player->phase() == ProcessingPhase::ready; }, 10000));
    EXPECT_EQ(reports.back(), (PlayerReport{true, ProcessingPhase::ready}));
    ASSERT_TRUE(waitUntil([&] { return player->audioPts() > 0.3; }, 10000)) << "no audio decoded";
    EXPECT_GT(player->position().count(), 0);

    finish(player->pause(), 1000);
    EXPECT_FALSE(player->playing());
    finish(player->stop(), 1000);
    EXPECT_EQ(player->phase(), ProcessingPhase::idle);
    EXPECT_TRUE(errors.empty());
}

// libmpv is opened in the background and the player made later: a pause asked for before then
// still holds when the stream loads.
TEST_F(MpvPlayerTest, APauseAskedBeforeThePlayerIsMadeHolds) {
    finish(player->pause(), 1000);
    auto load = finish(player->setUrl(server->url()), 10000);
    ASSERT_TRUE(load->done);
    ASSERT_FALSE(load->error) << load->error->toStdString();
    EXPECT_FALSE(waitUntil([&] { return player->audioPts() > 0.3; }, 1500)) << "played while paused";
    finish(player->play(), 1000);
    EXPECT_TRUE(waitUntil([&] { return player->audioPts() > 0.3; }, 10000)) << "no audio decoded";
}

TEST_F(MpvPlayerTest, RefusedSchemesNeverReachLibmpv) {
    for (const char *url :
         {"file:///etc/hostname", "av://lavfi:sine", "lavf://file:///etc/hostname", "/etc/hostname"}) {
        auto load = finish(player->setUrl(QString::fromUtf8(url)), 1000);
        ASSERT_TRUE(load->done);
        ASSERT_TRUE(load->error) << url;
        EXPECT_TRUE(load->error->startsWith(QStringLiteral("refused stream URL"))) << load->error->toStdString();
    }
    EXPECT_EQ(player->urlsLoaded(), 0);
    EXPECT_EQ(player->phase(), ProcessingPhase::idle);
}

TEST_F(MpvPlayerTest, AStreamThatCannotBeOpenedFailsTheLoad) {
    auto load = finish(player->setUrl(server->url(QStringLiteral("/missing"))), 10000);
    ASSERT_TRUE(load->done);
    ASSERT_TRUE(load->error);
    EXPECT_FALSE(load->error->isEmpty());
    EXPECT_EQ(player->phase(), ProcessingPhase::idle);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(errors.empty()) << "a failed load is reported by setUrl alone";
}

TEST_F(MpvPlayerTest, ANewerLoadFailsTheOlderOne) {
    auto first = testing::track(player->setUrl(server->url(QStringLiteral("/a.mp3"))));
    auto second = finish(player->setUrl(server->url(QStringLiteral("/b.mp3"))), 10000);
    ASSERT_TRUE(first->done);
    EXPECT_TRUE(first->error);
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(second->error);
}

TEST_F(MpvPlayerTest, ServerHangingUpCompletesTheStream) {
    ASSERT_FALSE(finish(player->setUrl(server->url()), 10000)->error);
    finish(player->play(), 1000);
    ASSERT_TRUE(waitUntil([&] { return player->phase() == ProcessingPhase::ready; }, 10000));
    server->cutAll();
    ASSERT_TRUE(waitUntil(
        [&] { return sawPhase(ProcessingPhase::completed) || player->phase() == ProcessingPhase::idle; }, 15000));
    EXPECT_FALSE(player->playing());
}

TEST_F(MpvPlayerTest, ASilentStallBecomesAnEndWithinTheNetworkTimeout) {
    ASSERT_FALSE(finish(player->setUrl(server->url()), 10000)->error);
    finish(player->play(), 1000);
    ASSERT_TRUE(waitUntil([&] { return player->phase() == ProcessingPhase::ready; }, 10000));
    server->stallAll();
    // 4 s of burst still play out, then the read times out (2 s here).
    ASSERT_TRUE(waitUntil(
        [&] { return player->phase() == ProcessingPhase::completed || player->phase() == ProcessingPhase::idle; },
        15000));
    EXPECT_FALSE(player->playing());
}

}  // namespace
}  // namespace tamsel
