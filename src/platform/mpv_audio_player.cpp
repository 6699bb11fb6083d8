#include "platform/mpv_audio_player.h"

#include "platform/debug_log.h"
#include "platform/mpv_library.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamsel {

namespace {

QString mpvErrorText(const MpvLibrary &api, int code) { return QString::fromUtf8(api.errorString(code)); }

double doubleProperty(const MpvLibrary *api, mpv_handle *mpv, const char *name, double fallback) {
    double value = 0;
    if (!mpv || api->getProperty(mpv, name, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value)) return fallback;
    return value;
}

std::chrono::milliseconds secondsToMillis(double seconds) {
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(std::max(0.0, seconds) * 1000.0)));
}

}  // namespace

// ---- the audio output ------------------------------------------------------------------------

QString desktopAudioOutputs(const std::function<QString(const char *)> &env,
                            const std::function<bool(const QString &)> &exists) {
    const QString runtime = env("XDG_RUNTIME_DIR");
    const auto socketIn = [&](const QString &name) { return !runtime.isEmpty() && exists(runtime + u'/' + name); };
    QStringList outputs;
    const QString pipewire = env("PIPEWIRE_REMOTE");
    if (socketIn(pipewire.isEmpty() ? QStringLiteral("pipewire-0") : pipewire) ||
        (pipewire.startsWith(u'/') && exists(pipewire)))
        outputs << QStringLiteral("pipewire");
    if (!env("PULSE_SERVER").isEmpty() || socketIn(QStringLiteral("pulse/native"))) outputs << QStringLiteral("pulse");
    outputs << QStringLiteral("alsa");
    return outputs.join(u',');
}

QString desktopAudioOutputs() {
    return desktopAudioOutputs([](const char *name) { return qEnvironmentVariable(name); },
                               [](const QString &path) { return QFileInfo::exists(path); });
}

// ---- the player --------------------------------------------------------------------------------

// The player is made as soon as libmpv is open (MpvLibrary::preload), or at the first call that
// needs it, whichever comes first.
MpvAudioPlayer::MpvAudioPlayer(MpvPlayerOptions options) : _options(std::move(options)) {
    auto *whenOpen = new QFutureWatcher<void>(this);
    connect(whenOpen, &QFutureWatcher<void>::finished, this, [this, whenOpen] {
        whenOpen->deleteLater();
        try {
            handle();
        } catch (const std::exception &e) {
            debugLog(QStringLiteral("audio player: "), QString::fromUtf8(e.what()));  // told again at the first start
        }
    });
    whenOpen->setFuture(MpvLibrary::opened());
}

mpv_handle *MpvAudioPlayer::handle() {
    if (_mpv) return _mpv;
    _api = &MpvLibrary::get();
    _mpv = _api->create();
    if (!_mpv) throw Failure(QStringLiteral("mpv_create failed"));
    const MpvPlayerOptions &options = _options;

    // Nothing from the user's machine and nothing that runs code or fetches helpers.
    setOption("config", QStringLiteral("no"));
    setOption("load-scripts", QStringLiteral("no"));
    setOption("ytdl", QStringLiteral("no"));
    setOption("osc", QStringLiteral("no"));
    setOption("load-stats-overlay", QStringLiteral("no"));
    setOption("load-osd-console", QStringLiteral("no"));
    setOption("load-auto-profiles", QStringLiteral("no"));
    setOption("load-unsafe-playlists", QStringLiteral("no"));
    setOption("access-references", QStringLiteral("no"));
    setOption("input-default-bindings", QStringLiteral("no"));
    setOption("input-vo-keyboard", QStringLiteral("no"));
    setOption("terminal", QStringLiteral("no"));
    // Network protocols only, also for anything a stream's container opens by itself.
    setOption("stream-lavf-o", QStringLiteral("protocol_whitelist=[http,https,tcp,tls,httpproxy]"));
    setOption("demuxer-lavf-o", QStringLiteral("protocol_whitelist=[http,https,tcp,tls,httpproxy]"));
    // Audio only.
    setOption("vid", QStringLiteral("no"));
    setOption("video", QStringLiteral("no"));
    setOption("audio-display", QStringLiteral("no"));
    setOption("idle", QStringLiteral("yes"));
    setOption("audio-client-name", QStringLiteral("tamsel-fm"));
    setOption("ao", options.audioOutput.isEmpty() ? desktopAudioOutputs() : options.audioOutput);
    // Without any audio device the stream still runs (silently) instead of failing every reconnect.
    setOption("audio-fallback-to-null", QStringLiteral("yes"));
    _expectNullOutput = options.audioOutput == QLatin1String("null");
    // A connection that stays open but sends nothing fails after this many seconds.
    setOption("network-timeout", QString::number(options.networkTimeoutSeconds, 'f', 1));
    // Live streams: start on the first decodable frames instead of probing and pre-buffering.
    // Playback keeps a few seconds of read-ahead, so a short network hiccup does not cut the sound.
    setOption("demuxer-lavf-probesize", QStringLiteral("2048"));
    setOption("demuxer-lavf-analyzeduration", QStringLiteral("0.1"));
    setOption("cache-pause-initial", QStringLiteral("no"));
    setOption("cache-pause-wait", QStringLiteral("1"));
    setOption("demuxer-readahead-secs", QStringLiteral("20"));
    setOption("demuxer-max-bytes", QString::fromLatin1(kDemuxerMaxBytes));
    setOption("demuxer-max-back-bytes", QString::fromLatin1(kDemuxerMaxBackBytes));
    for (const auto &[name, value] : options.extraOptions) setOption(name.toUtf8().constData(), value);

    // TLS, set after everything else so that no option undoes it: certificates are always verified,
    // against the system's authorities (libmpv's list when no CA file is set). A CA file replaces
    // that list, so extra authorities go in as one bundle together with the system's.
    setOption("tls-verify", QStringLiteral("yes"));
    if (!options.extraCaFile.isEmpty()) {
        if (const QString bundle = trustBundleFile(options.extraCaFile); !bundle.isEmpty())
            setOption("tls-ca-file", bundle);
    }

    // What was asked before the player existed.
    if (_paused) setOption("pause", QStringLiteral("yes"));
    if (_volume) setOption("volume", QString::number(*_volume, 'f', 3));

    if (const int rc = _api->initialize(_mpv); rc < 0) {
        _api->terminateDestroy(_mpv);
        _mpv = nullptr;
        throw Failure(QStringLiteral("mpv_initialize failed: ") + mpvErrorText(*_api, rc));
    }
    _api->requestLogMessages(_mpv, "error");
    _api->observeProperty(_mpv, 0, "paused-for-cache", MPV_FORMAT_FLAG);
    _api->observeProperty(_mpv, 0, "current-ao", MPV_FORMAT_STRING);
    _api->setWakeupCallback(_mpv, &MpvAudioPlayer::wakeup, this);
    return _mpv;
}

MpvAudioPlayer::~MpvAudioPlayer() {
    if (!_mpv) return;
    _api->setWakeupCallback(_mpv, nullptr, nullptr);
    _api->terminateDestroy(_mpv);
}

// Options go in before initialisation; a refused one leaves no half-made player behind.
void MpvAudioPlayer::setOption(const char *name, const QString &value) {
    const QByteArray v = value.toUtf8();
    if (const int rc = _api->setOptionString(_mpv, name, v.constData()); rc < 0) {
        _api->terminateDestroy(_mpv);
        _mpv = nullptr;
        throw Failure(
            QStringLiteral("mpv option %1=%2: %3").arg(QString::fromUtf8(name), value, mpvErrorText(*_api, rc)));
    }
}

// Runs on a libmpv thread: post one drain into the UI thread, nothing else.
void MpvAudioPlayer::wakeup(void *ctx) {
    auto *self = static_cast<MpvAudioPlayer *>(ctx);
    if (self->_wakeupPosted.exchange(true)) return;
    QMetaObject::invokeMethod(self, "drainEvents", Qt::QueuedConnection);
}

// libmpv hands out its log lines only while no event is queued, so the line that says why an entry
// failed can come after that entry's END_FILE. Failures are therefore handled once the queue is
// empty, when every line logged before them has been read.
void MpvAudioPlayer::drainEvents() {
    _wakeupPosted.store(false);
    QPointer<MpvAudioPlayer> alive(this);
    std::vector<mpv_event_end_file> failures;
    while (alive && _mpv) {
        const mpv_event *event = _api->waitEvent(_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        if (event->event_id == MPV_EVENT_END_FILE &&
            static_cast<const mpv_event_end_file *>(event->data)->reason == MPV_END_FILE_REASON_ERROR) {
            failures.push_back(*static_cast<const mpv_event_end_file *>(event->data));
            continue;
        }
        handleEvent(*event);
    }
    for (const mpv_event_end_file &end : failures) {
        if (!alive || !_mpv) break;
        handleEndFile(end);
    }
}

void MpvAudioPlayer::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
        case MPV_EVENT_LOG_MESSAGE:
            handleLogMessage(*static_cast<const mpv_event_log_message *>(event.data));
            break;
        case MPV_EVENT_START_FILE:
            handleStartFile(*static_cast<const mpv_event_start_file *>(event.data));
            break;
        case MPV_EVENT_FILE_LOADED:
            handleFileLoaded();
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            handlePlaybackRestart();
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            handlePropertyChange(*static_cast<const mpv_event_property *>(event.data));
            break;
        case MPV_EVENT_END_FILE:
            handleEndFile(*static_cast<const mpv_event_end_file *>(event.data));
            break;
        default:
            break;
    }
}

// Kept so that a failure can say what libmpv complained about. For a load that fails, the first
// error line is the cause (a refused certificate, a refused connection) and the lines after it only
// repeat that opening failed; for a stream that played, the latest line is the one that counts.
void MpvAudioPlayer::handleLogMessage(const mpv_event_log_message &msg) {
    _lastError = QStringLiteral("%1: %2").arg(QString::fromUtf8(msg.prefix), QString::fromUtf8(msg.text).trimmed());
    if (_firstError.isEmpty()) _firstError = _lastError;
}

// FILE_LOADED names no entry, so the started one is remembered; a restart of the current entry
// begins its loading again.
void MpvAudioPlayer::handleStartFile(const mpv_event_start_file &start) {
    _startedEntry = start.playlist_entry_id;
    if (start.playlist_entry_id != _entry) return;
    _loaded = _restarted = false;
    updatePhase();
}

// The current entry opened: its setUrl() completes, and buffering starts.
void MpvAudioPlayer::handleFileLoaded() {
    const std::int64_t id = _startedEntry;
    if (id == 0 || id != _entry) return;
    _loaded = true;
    _restarted = false;
    updatePhase();
    if (auto done = takePendingLoad(id)) done->resolve();
}

// The loaded entry decoded its first frames: sound can flow.
void MpvAudioPlayer::handlePlaybackRestart() {
    if (_entry == 0 || !_loaded) return;
    _restarted = true;
    updatePhase();
}

// Cache stalls show as buffering; a fall-back to the null output is told once, since it is silent.
void MpvAudioPlayer::handlePropertyChange(const mpv_event_property &prop) {
    if (qstrcmp(prop.name, "paused-for-cache") == 0) {
        _pausedForCache = prop.format == MPV_FORMAT_FLAG && *static_cast<int *>(prop.data) != 0;
        updatePhase();
    } else if (qstrcmp(prop.name, "current-ao") == 0 && prop.format == MPV_FORMAT_STRING) {
        const char *ao = *static_cast<char **>(prop.data);
        if (qstrcmp(ao, "null") == 0 && !_expectNullOutput && !_reportedNoDevice) {
            _reportedNoDevice = true;
            debugLog(QStringLiteral("audio output error: "),
                     QStringLiteral("no audio device could be opened, the stream plays without sound"));
        }
    }
}

// An entry ended: a playlist URL hands over to its first entry, a pending load fails, and the
// current stream ends (completed when the server hung up, idle after a failure).
void MpvAudioPlayer::handleEndFile(const mpv_event_end_file &end) {
    const std::int64_t id = end.playlist_entry_id;
    if (end.reason == MPV_END_FILE_REASON_REDIRECT && id == _entry && end.playlist_insert_id > 0) {
        _entry = end.playlist_insert_id;
        if (auto done = takePendingLoad(id)) _pendingLoads[_entry] = done;
        return;
    }
    QString why;
    const QString cause = id == _entry && _loaded ? _lastError : _firstError;
    if (end.reason == MPV_END_FILE_REASON_ERROR)
        why = mpvErrorText(*_api, end.error) +
              (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QStringLiteral(")"));
    else if (end.reason == MPV_END_FILE_REASON_EOF)
        why = QStringLiteral("the stream ended before it could be played");
    else
        why = QStringLiteral("loading was stopped");
    _firstError.clear();  // the next failure names its own cause
    _lastError.clear();
    if (auto done = takePendingLoad(id)) {
        if (id == _entry) {
            _entry = 0;
            _playing = false;
            _loaded = _restarted = false;
            updatePhase();
            _api->commandString(_mpv, "stop");
        }
        done->fail(why);
        return;
    }
    if (id != _entry) return;  // an older entry that a newer load replaced
    const bool wasLoaded = _loaded;
    _entry = 0;
    _playing = false;
    _loaded = _restarted = false;
    _ended = end.reason == MPV_END_FILE_REASON_EOF;
    // Nothing else of a playlist plays on by itself.
    _api->commandString(_mpv, "stop");
    updatePhase();
    if (end.reason == MPV_END_FILE_REASON_ERROR && wasLoaded) _errors.push(PlaybackError{end.error, why});
}

// Removes and returns the load waiting on the entry, or none.
std::shared_ptr<Completion> MpvAudioPlayer::takePendingLoad(std::int64_t id) {
    const auto it = _pendingLoads.find(id);
    if (it == _pendingLoads.end()) return nullptr;
    auto done = it->second;
    _pendingLoads.erase(it);
    return done;
}

void MpvAudioPlayer::updatePhase() {
    if (_entry == 0)
        _phase = _ended ? ProcessingPhase::completed : ProcessingPhase::idle;
    else if (!_loaded)
        _phase = ProcessingPhase::loading;
    else if (!_restarted || _pausedForCache)
        _phase = ProcessingPhase::buffering;
    else
        _phase = ProcessingPhase::ready;
    publishState(_playing, _phase);
}

QCoro::Task<> MpvAudioPlayer::stop() {
    if (_mpv) _api->commandString(_mpv, "stop");
    _entry = 0;
    _playing = false;
    _loaded = _restarted = _ended = false;
    auto pending = std::move(_pendingLoads);
    _pendingLoads.clear();
    updatePhase();
    for (auto &[id, done] : pending) done->fail(QStringLiteral("loading was stopped"));
    co_return;
}

QCoro::Task<> MpvAudioPlayer::setUrl(QString url) {
    if (!isAllowedStreamUrl(url))
        throw Failure(QStringLiteral("refused stream URL (only http and https are played): ") + url.left(200));

    mpv_handle *mpv = handle();
    // A newer load replaces any that is still under way.
    auto replaced = std::move(_pendingLoads);
    _pendingLoads.clear();

    const QByteArray u = url.toUtf8();
    const char *args[] = {"loadfile", u.constData(), "replace", nullptr};
    mpv_node result;
    _lastError.clear();
    _firstError.clear();
    const int rc = _api->commandRet(mpv, args, &result);
    std::int64_t id = 0;
    if (rc >= 0) {
        if (result.format == MPV_FORMAT_NODE_MAP)
            for (int i = 0; i < result.u.list->num; ++i)
                if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                    result.u.list->values[i].format == MPV_FORMAT_INT64)
                    id = result.u.list->values[i].u.int64;
        _api->freeNodeContents(&result);
    }
    for (auto &[oldId, done] : replaced) done->fail(QStringLiteral("loading was replaced by another stream"));
    if (rc < 0 || id <= 0) {
        throw Failure(QStringLiteral("loadfile failed: ") +
                      (rc < 0 ? mpvErrorText(*_api, rc) : QStringLiteral("no playlist entry")));
    }
    ++_urlsLoaded;
    _entry = id;
    _loaded = _restarted = _ended = false;
    auto done = Completion::create();
    _pendingLoads[id] = done;
    updatePhase();
    auto loaded = done->wait();
    co_await loaded;
}

QCoro::Task<> MpvAudioPlayer::play() {
    _paused = false;
    if (_mpv) _api->setPropertyString(_mpv, "pause", "no");
    _playing = true;
    updatePhase();
    co_return;
}

QCoro::Task<> MpvAudioPlayer::pause() {
    _paused = true;
    if (_mpv) _api->setPropertyString(_mpv, "pause", "yes");
    _playing = false;
    updatePhase();
    co_return;
}

QCoro::Task<> MpvAudioPlayer::setVolume(double volume) {
    double v = std::clamp(volume, 0.0, 1.0) * 100.0;
    _volume = v;
    if (_mpv) _api->setProperty(_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
    co_return;
}

std::chrono::milliseconds MpvAudioPlayer::position() const {
    return secondsToMillis(doubleProperty(_api, _mpv, "time-pos", 0.0));
}

std::chrono::milliseconds MpvAudioPlayer::bufferedPosition() const {
    return secondsToMillis(doubleProperty(_api, _mpv, "demuxer-cache-time", 0.0));
}

double MpvAudioPlayer::speed() const { return doubleProperty(_api, _mpv, "speed", 1.0); }

double MpvAudioPlayer::audioPts() const { return doubleProperty(_api, _mpv, "audio-pts", -1.0); }

}  // namespace tamsel
