#include "audio/fm_base_handler.h"

#include "live/settings.h"
#include "platform/debug_log.h"
#include "platform/detached.h"
#include "platform/mpv_audio_player.h"

#include <algorithm>

namespace tamsel {

namespace {

constexpr int kMaxReconnectAttempts = 6;
constexpr qint64 kResumeWindowMs = 180'000;
constexpr qint64 kReloadAfterMs = 10'000;

QString errorText(const std::exception &e) {
    if (const auto *f = dynamic_cast<const Failure *>(&e)) return f->message();
    return QString::fromUtf8(e.what());
}

bool isBlank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

}  // namespace

AppLifecycle &appLifecycle() {
    static AppLifecycle lifecycle;
    return lifecycle;
}

FmBaseHandler::FmBaseHandler(AudioHandlerDeps deps)
    : _player(std::move(deps.player)),
      _scheduler(deps.scheduler ? std::move(deps.scheduler) : systemScheduler()),
      _clock(deps.clock ? deps.clock : &systemClock()),
      _session(deps.session ? deps.session : &desktopAudioSession()),
      _artUriValue(std::move(deps.artUri)) {
    // 1. Flags start cleared (member initialisers); the player with its default settings.
    if (!_player) _player = std::make_unique<MpvAudioPlayer>();
    // 2. The base starts with an idle, not-playing state and no item (MediaSessionHandler).
    // 3. Every player report: a ready playing stream ends the back-off; the state follows the player.
    _reportSubscription = _player->reports().listen(
        [this](const PlayerReport &report) {
            if (report.playing && report.phase == ProcessingPhase::ready) _onSoundAgain();
            _playbackState.push(_stateNow());
        },
        [](const QString &error) { debugLog(QStringLiteral("playerState error: "), error); });
    // 4. The initial item.
    _mediaItem.push(SessionItem{QStringLiteral("tamsel"), QStringLiteral("Tamsel FM"), std::nullopt,
                                QStringLiteral("Live Radio"), std::nullopt, _artUri(), true, true});
    // 5.-7.
    _attachSessionHandlers();
    _watchForDropouts();
    AppLifecycle &lifecycle = deps.lifecycle ? *deps.lifecycle : appLifecycle();
    _lifecycleListener = lifecycle.onResumed([this] { _onAppResumed(); });
}

FmBaseHandler::~FmBaseHandler() = default;

// ---- listening -----------------------------------------------------------------------------------

QCoro::Task<> FmBaseHandler::playStation(Station station) {
    wantPlaying = true;
    _url = station.streamUrl;
    _station = station;
    _publishMediaItem(QStringLiteral("Tamsel FM · ") + station.genre, station.name);
    co_await _start(station.streamUrl);
}

QCoro::Task<> FmBaseHandler::_start(QString url) {
    _url = url;
    _starting = true;
    ++_startsRunning;
    try {
        // A loaded stream that has ended since (a dropout, then a pause) cannot be resumed.
        const auto phase = _player->phase();
        if (_loadedUrl != url || phase == ProcessingPhase::idle || phase == ProcessingPhase::completed) {
            co_await _player->stop();
            co_await _player->setUrl(url);
            _loadedUrl = url;
        }
        // A pause or stop while the stream was loading wins: the listener asked for silence.
        if (wantPlaying) co_await _player->play();
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("audio _start error: "), errorText(e));
        _loadedUrl.reset();
        _scheduleReconnect();
    }
    if (--_startsRunning == 0) _starting = false;
}

QCoro::Task<> FmBaseHandler::pause() {
    wantPlaying = false;
    _interrupted = false;
    _reconnectTimer.cancel();
    _endDropout();
    co_await _player->pause();
}

QCoro::Task<> FmBaseHandler::stop() {
    wantPlaying = false;
    _interrupted = false;
    _reconnectTimer.cancel();
    _endDropout();
    _loadedUrl.reset();
    co_await _player->stop();
    SessionState idle = sessionState();
    idle.processingState = ProcessingPhase::idle;
    _playbackState.push(idle);
}

QCoro::Task<> FmBaseHandler::play() {
    if (!_station) co_return;
    co_await playStation(*_station);
}

QCoro::Task<> FmBaseHandler::setVolume(double volume) { co_await _player->setVolume(volume); }

// ---- stream resilience ---------------------------------------------------------------------------

void FmBaseHandler::_watchForDropouts() {
    _phaseSubscription =
        _player->phases().listen([this, last = std::optional<ProcessingPhase>()](const ProcessingPhase &phase) mutable {
            if (last == phase) return;
            last = phase;
            if ((phase == ProcessingPhase::completed || phase == ProcessingPhase::idle) && wantPlaying && !_starting)
                _scheduleReconnect();
        });
    _errorSubscription = _player->errors().listen([this](const PlaybackError &error) {
        debugLog(QStringLiteral("stream error: "), QString::number(error.code) + QLatin1Char(' ') + error.message);
        _scheduleReconnect();
    });
}

// A ready, playing stream ends the back-off, and ends a dropout with one line saying how long the
// sound was gone, so that a listener's report of a gap can be matched with the log.
void FmBaseHandler::_onSoundAgain() {
    _reconnectAttempts = 0;
    _heardSound = true;
    if (!_droppedAt) return;
    const double gone = static_cast<double>(_droppedAt->msecsTo(_clock->now())) / 1000.0;
    _droppedAt.reset();
    debugLog(QStringLiteral("stream back: "), _url.value_or(QString()) + QStringLiteral(" after ") +
                                                  QString::number(gone, 'f', 1) + QStringLiteral(" s"));
}

void FmBaseHandler::_scheduleReconnect() {
    if (!wantPlaying) return;
    if (_reconnectTimer.isActive()) return;
    // The first failure after sound was heard starts a dropout: one line, however many attempts
    // follow (each failed attempt logs its own error).
    if (_heardSound && !_droppedAt) {
        _droppedAt = _clock->now();
        debugLog(QStringLiteral("stream dropped: "), _url.value_or(QString()));
    }
    _reconnectAttempts = std::clamp(_reconnectAttempts + 1, 1, kMaxReconnectAttempts);
    const Millis delay(1000LL << (_reconnectAttempts - 1));
    _reconnectTimer = _scheduler->singleShot(delay, [this] { _onReconnectDue(); });
}

// The listener paused or stopped: silence is chosen, not a dropout, and the next sound starts
// afresh.
void FmBaseHandler::_endDropout() {
    _droppedAt.reset();
    _heardSound = false;
}

void FmBaseHandler::_onReconnectDue() {
    if (!wantPlaying || !_url || _starting || _player->playing()) return;
    const auto phase = _player->phase();
    if (phase != ProcessingPhase::idle && phase != ProcessingPhase::completed) return;
    _loadedUrl.reset();
    // A failed start logs and arms the next, longer delay itself.
    runDetached(_start(*_url), QStringLiteral("audio reconnect error: "));
}

void FmBaseHandler::_attachSessionHandlers() {
    try {
        _interruptionSubscription =
            _session->interruptions().listen([this](const AudioInterruption &event) { _onInterruption(event); });
        _noisySubscription = _session->becomingNoisy().listen([this](const BecomingNoisy &) { _onBecomingNoisy(); });
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("AudioSession handlers failed: "), errorText(e));
    }
}

void FmBaseHandler::_onInterruption(const AudioInterruption &event) {
    if (event.type == InterruptionType::duck) return;  // the system lowers the volume by itself
    _interrupted = wantPlaying || _player->playing();
    _interruptedAt = _clock->now();
    // The player only: wantPlaying stays set, the handler still means to play.
    if (_player->playing()) runDetached(_player->pause(), QStringLiteral("audio interruption error: "));
}

// Headphones gone: pause whenever the listener means to hear sound, not only while the player
// plays. A reconnect pending after a dropout, or a resume waiting after an interruption, would
// otherwise bring the sound back on the speakers; pause() cancels both.
void FmBaseHandler::_onBecomingNoisy() {
    if (wantPlaying || _player->playing()) runDetached(pause(), QStringLiteral("audio noisy error: "));
}

void FmBaseHandler::_onAppResumed() {
    if (!_interrupted || !wantPlaying || !_interruptedAt) return;
    if (_interruptedAt->msecsTo(_clock->now()) <= kResumeWindowMs) {
        runDetached(_resumeInterrupted(), QStringLiteral("audio resume error: "));
        return;
    }
    _interrupted = false;
    _interruptedAt.reset();
}

QCoro::Task<> FmBaseHandler::_resumeInterrupted() {
    _interrupted = false;
    if (!_url) co_return;
    const auto at = std::exchange(_interruptedAt, std::nullopt);
    wantPlaying = true;
    // After a longer break the stream is loaded afresh at its live position.
    if (!at || at->msecsTo(_clock->now()) > kReloadAfterMs) _loadedUrl.reset();
    co_await _start(*_url);
}

// ---- media session -------------------------------------------------------------------------------

void FmBaseHandler::updateNowPlaying(const std::optional<QString> &title, const std::optional<QString> &artist) {
    if (isBlank(title)) return;
    QStringList parts;
    if (!isBlank(artist)) parts << artist->trimmed();
    parts << (_station ? _station->name + QStringLiteral(" · Tamsel FM") : QStringLiteral("Tamsel FM"));
    _publishMediaItem(parts.join(QStringLiteral(" · ")), title->trimmed());
}

void FmBaseHandler::_publishMediaItem(const QString &artist, const QString &title) {
    const auto current = sessionItem();
    if (current && current->title == title && current->artist == artist) return;
    SessionItem item;
    item.id = _url.value_or(QStringLiteral("tamsel"));
    item.title = title;
    item.album = _station ? _station->name : QStringLiteral("Tamsel FM");
    item.artist = artist;
    if (_station) item.genre = _station->genre;
    item.artUri = _artUri();
    _mediaItem.push(item);
}

SessionState FmBaseHandler::_stateNow() const {
    SessionState state;
    state.playing = _player->playing();
    state.controls = SessionState::controlsFor(state.playing);
    state.processingState = _player->phase();
    state.position = _player->position();
    state.bufferedPosition = _player->bufferedPosition();
    state.speed = _player->speed();
    return state;
}

const QString &FmBaseHandler::_artUri() {
    if (!_artUriBuilt) {
        if (_artUriValue.isEmpty()) _artUriValue = liveSettings().logoUrl().toString();
        _artUriBuilt = true;
    }
    return _artUriValue;
}

}  // namespace tamsel
