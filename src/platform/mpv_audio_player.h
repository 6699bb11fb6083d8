#pragma once
// AudioPlayer on libmpv.
//
// libmpv runs its own threads; its wakeup callback only posts one queued call into the Qt event
// loop, which drains every pending event there. All state changes and stream deliveries happen on
// the UI thread. The instance is locked down for untrusted stream URLs: no user configuration, no
// scripts, no download helper, TLS certificates verified, unsafe playlist entries refused, and
// only http and https reach it (checked here before libmpv sees a URL).
//
// Phase mapping for live HTTP streams: loading from loadfile to FILE_LOADED of that playlist entry;
// buffering after loading until the first PLAYBACK_RESTART and while paused-for-cache; ready
// otherwise; completed after END_FILE with reason EOF (the server hung up); idle after stop or
// a failure (END_FILE reason ERROR, which also goes to errors() once the stream had loaded).
//
// Needs LC_NUMERIC "C" (set it after the QApplication exists). UI thread only.

#include "platform/audio_player.h"
#include "platform/http_client.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_event_log_message;
struct mpv_event_start_file;
struct mpv_event_property;
struct mpv_event_end_file;

namespace tamsel {

struct MpvLibrary;

struct MpvPlayerOptions {
    // libmpv's audio output driver; "null" decodes and plays in real time without a device.
    // Empty: the sound systems this desktop has (desktopAudioOutputs()); when no device opens, the
    // stream plays silently (logged once).
    QString audioOutput;
    // Seconds without data before a network read fails; the reconnect logic takes it from there.
    double networkTimeoutSeconds = 5.0;
    // Extra libmpv options (benchmarks and experiments); they cannot change the TLS checks.
    std::vector<std::pair<QString, QString>> extraOptions;
    // Certificate authorities trusted besides the system's (a PEM file); certificates are always
    // verified.
    QString extraCaFile = extraCaFileFromEnvironment();
};

// libmpv's audio outputs for the sound systems this desktop runs, in the order it prefers them:
// PipeWire when its socket is there, PulseAudio (or PipeWire's stand-in for it) when a server is
// named or its socket is there, then ALSA, which is always there. Chosen once, so that the output
// reopened for each reconnect does not probe a system that is absent (each probe of a missing
// PipeWire prints two warnings about its client configuration). env looks up an environment
// variable; exists says whether a path exists.
QString desktopAudioOutputs(const std::function<QString(const char *)> &env,
                            const std::function<bool(const QString &)> &exists);
QString desktopAudioOutputs();

// The demuxer's memory for a live stream: ahead, what demuxer-readahead-secs holds of the
// fastest stream offered (320 kbps) with room to spare; behind, a little for the decoder's
// resynchronisation. libmpv's defaults (150 MiB ahead, 50 MiB behind) let a stream playing for
// hours keep growing the played part behind it.
inline constexpr const char *kDemuxerMaxBytes = "2MiB";
inline constexpr const char *kDemuxerMaxBackBytes = "256KiB";

class MpvAudioPlayer final : public QObject, public AudioPlayer {
    Q_OBJECT
public:
    // The player is made once libmpv is open (MpvLibrary::preload), or at the first call that needs
    // it. When libmpv cannot be opened, the first start fails with the reason (a Failure), and so
    // does every later one.
    explicit MpvAudioPlayer(MpvPlayerOptions options = {});
    ~MpvAudioPlayer() override;

    QCoro::Task<> stop() override;
    QCoro::Task<> setUrl(QString url) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> setVolume(double volume) override;

    bool playing() const override { return _playing; }
    ProcessingPhase phase() const override { return _phase; }
    std::chrono::milliseconds position() const override;
    std::chrono::milliseconds bufferedPosition() const override;
    double speed() const override;

    // Number of URLs handed to libmpv so far (tests check that refused URLs never arrive).
    int urlsLoaded() const { return _urlsLoaded; }
    // libmpv's audio position in seconds, or a negative value when no audio is playing yet.
    double audioPts() const;

private:
    static void wakeup(void *ctx);
    Q_INVOKABLE void drainEvents();
    // One method per libmpv event, called from drainEvents() through handleEvent().
    void handleEvent(const mpv_event &event);
    void handleLogMessage(const mpv_event_log_message &msg);
    void handleStartFile(const mpv_event_start_file &start);
    void handleFileLoaded();
    void handlePlaybackRestart();
    void handlePropertyChange(const mpv_event_property &prop);
    void handleEndFile(const mpv_event_end_file &end);
    std::shared_ptr<Completion> takePendingLoad(std::int64_t id);
    void updatePhase();
    // The player, made on first use; throws Failure when libmpv cannot be opened or made.
    mpv_handle *handle();
    void setOption(const char *name, const QString &value);

    MpvPlayerOptions _options;
    const MpvLibrary *_api = nullptr;  // set with _mpv
    mpv_handle *_mpv = nullptr;
    bool _paused = false;           // asked for before the player was made
    std::optional<double> _volume;  // ditto
    std::atomic<bool> _wakeupPosted{false};

    bool _playing = false;
    ProcessingPhase _phase = ProcessingPhase::idle;
    // The playlist entry that is current (loading or loaded), 0 when none.
    std::int64_t _entry = 0;
    std::int64_t _startedEntry = 0;  // entry of the last START_FILE
    bool _loaded = false;
    bool _restarted = false;
    bool _pausedForCache = false;
    bool _ended = false;
    int _urlsLoaded = 0;
    bool _expectNullOutput = false;
    bool _reportedNoDevice = false;
    // Error-level log lines of libmpv since the last failure or load, for failure texts.
    QString _firstError;
    QString _lastError;
    // Loads waiting for FILE_LOADED or END_FILE, by playlist entry id.
    std::map<std::int64_t, std::shared_ptr<Completion>> _pendingLoads;
};

}  // namespace tamsel
