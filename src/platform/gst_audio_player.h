#pragma once
// AudioPlayer on GStreamer: a pipeline of its own for each stream,
//   souphttpsrc ! typefind ! [icydemux | id3demux !] parser ! queue2 ! decoder
//     ! audioconvert ! audioresample ! volume ! sink
// with the parser and decoder chosen by the stream's type once it is known (MP3: mpegaudioparse
// and mpg123audiodec; AAC in ADTS: aacparse and avdec_aac, whose libraries load only then). Any
// other type fails the load; nothing else is plugged in by itself (no playlist, no container of
// another kind, no second URL).
//
// Threads: the pipeline's bus is watched from the Qt event loop (Qt's GLib dispatcher), so every
// message, and so every state change and stream delivery, is handled on the UI thread. State
// changes of the pipeline run on GStreamer's own thread pool (gst_element_call_async): the UI
// thread never waits for a sink to open or a source to stop. Only GStreamer's streaming threads
// build the parser and decoder, once the type is known; they touch nothing of the player.
//
// Phases: loading from setUrl until the stream's type is known and its decoder linked (the
// pipeline's STREAM_START); buffering until the first audio reached the sink (ASYNC_DONE), and
// while the queue ran dry after it had once been full (its buffering messages: playback pauses
// until a second of audio is there again); ready otherwise; completed at the end of the stream
// (the server hung up, EOS); idle after stop or a failure (which goes to errors() once the stream
// had loaded).
//
// Safety: only http and https URLs reach the pipeline (checked before GStreamer sees a URL), and
// the same for every redirect, which the player follows itself (at most five): a redirect from
// https to http is refused ("Insecure redirect"). Certificates are always verified, against the
// system's authorities and those of the extra CA file; a refusal names its reason ("TLS:
// certificate of HOST refused (reason)"). A connection that sends nothing for the network
// time-out fails.
//
// UI thread only. The destructor waits for the pipelines it ended to be torn down.

#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/http_client.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace tamsel {

struct GstPlayerOptions {
    // The sound output: empty for the desktop's (the sound server's sink, with the "music" media
    // role; when no device opens, the stream plays silently, logged once); "fake" decodes and plays
    // in real time without a device (tests, benchmarks).
    QString audioSink;
    // Seconds without data before the stream fails; the reconnect logic takes it from there.
    double networkTimeoutSeconds = 5.0;
    // Certificate authorities trusted besides the system's (a PEM file); certificates are always
    // verified.
    QString extraCaFile = extraCaFileFromEnvironment();
    // Times the network time-out; default: the real scheduler.
    std::shared_ptr<Scheduler> scheduler;
};

// A live stream needs seconds of buffer, not megabytes. The queue between parser and decoder
// holds at most this much audio (and at most kQueueBytes); playback that ran dry starts again once
// kRefillSeconds are there, about what the network sends in the time a listener forgives.
inline constexpr double kQueueSeconds = 10.0;
inline constexpr int kQueueBytes = 512 * 1024;  // 10 s of the fastest stream offered (320 kbit/s)
inline constexpr double kRefillSeconds = 1.0;

class GstAudioPlayer final : public QObject, public AudioPlayer {
    Q_OBJECT
public:
    explicit GstAudioPlayer(GstPlayerOptions options = {});
    ~GstAudioPlayer() override;

    QCoro::Task<> stop() override;
    QCoro::Task<> setUrl(QString url) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> setVolume(double volume) override;

    bool playing() const override { return _playing; }
    ProcessingPhase phase() const override { return _phase; }
    std::chrono::milliseconds position() const override;
    std::chrono::milliseconds bufferedPosition() const override;
    double speed() const override { return 1.0; }

    // Number of URLs handed to GStreamer so far, redirects included (tests check that refused URLs
    // never arrive).
    int urlsLoaded() const { return _urlsLoaded; }
    // The current pipeline's decoder element name ("mpg123audiodec", "avdec_aac"), empty before one
    // was chosen.
    QString decoderName() const;

    struct Run;  // one pipeline (implementation detail, public for the bus callbacks)

private:
    friend struct Run;
    void startRun(const QString &url);
    void endRun();
    void onRuntimeOpen();
    void onBusMessage(Run &run, struct _GstMessage *message);
    void onError(Run &run, const QString &text, int code, FailureKind kind = FailureKind::fault);
    void onWatchdog(Run &run);
    void applyState();
    void updatePhase();

    GstPlayerOptions _options;
    std::unique_ptr<Run> _run;
    std::shared_ptr<Completion> _pendingLoad;
    QString _pendingUrl;  // waiting for GStreamer's start-up
    int _redirects = 0;

    bool _paused = false;  // the listener's pause, kept across loads
    double _volume = 1.0;
    bool _playing = false;
    bool _ended = false;
    ProcessingPhase _phase = ProcessingPhase::idle;
    int _urlsLoaded = 0;
    bool _reportedNoDevice = false;
};

// Waits until every pipeline that a player ended has been torn down (GStreamer's threads).
void awaitEndedPipelines();

}  // namespace tamsel
