// The GStreamer player on the local network: the stations' MP3 mounts and the AAC one play, each
// with its own decoder. Starts the whole network through network/start and stops it again.
#include "async_wait.h"
#include "local_network.h"
#include "platform/gst_audio_player.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

using testing::finish;
using testing::LocalNetwork;
using testing::waitUntil;

TEST(LocalNetworkPlayer, TheMp3AndTheAacStationsPlay) {
    std::string error;
    const auto network = LocalNetwork::start({}, &error);
    ASSERT_TRUE(network) << error;
    ASSERT_FALSE(network->icecastBase().empty()) << network->log();
    struct Case {
        const char *why;
        const char *mount;
        const char *decoder;
    };
    for (const Case &c : {Case{"MP3, as every station", "/rock.mp3", "mpg123audiodec"},
                          Case{"AAC in ADTS frames, fed by ffmpeg", "/pop.aac", "avdec_aac"}}) {
        SCOPED_TRACE(c.why);
        GstPlayerOptions options;
        options.audioSink = QStringLiteral("fake");
        GstAudioPlayer player(options);
        std::vector<PlaybackError> errors;
        auto sub = player.errors().listen([&](const PlaybackError &e) { errors.push_back(e); });
        const QString url = QString::fromStdString(network->icecastBase()) + QLatin1String(c.mount);
        const auto load = finish(player.setUrl(url), 20000);
        ASSERT_TRUE(load->done);
        ASSERT_FALSE(load->error) << load->error->toStdString();
        finish(player.play(), 1000);
        EXPECT_TRUE(waitUntil([&] { return player.position().count() > 1500; }, 20000)) << "no audio played";
        EXPECT_EQ(player.decoderName(), QLatin1String(c.decoder));
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front().message.toStdString());
        finish(player.stop(), 5000);
    }
}

}  // namespace
}  // namespace tamsel
