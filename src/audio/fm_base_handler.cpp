#include "audio/fm_base_handler.h"

#include "live/settings.h"
#include "platform/debug_log.h"
#include "platform/detached.h"

#include <QRandomGenerator>

#include <algorithm>
#include <stdexcept>

namespace tamsel {

namespace {

constexpr int kMaxReconnectAttempts = 6;
constexpr qint64 kResumeWindowMs = 180'000;
constexpr qint64 kReloadAfterMs = 10'000;
// How long a start may take to give sound before it counts as a failed attempt. A live stream
// answers with a burst of audio: the local network's first sound comes 0.1 to 0.4 s after the
// request, a slow mobile link takes a few seconds, and a server that sends nothing at all is
// reported by the player's own network time-out (5 s). What is left after those is an answer
// that is no audio (noise, a page in place of the stream): waiting longer only leaves the
// listener in silence, and when the audio does come it is that much behind live.
constexpr Millis kNoSoundLimit{8000};
// How long the sound may be gone while the player believes it plays (its queue ran dry, noise
// in the stream, a decoder that gives nothing) before the stream is reconnected. The player
// resumes in place when the data come back, and the listener is then behind live by the length
// of the silence; a fresh connection starts at the live edge. So a silence longer than a
// listener forgives as a hiccup is cut short by a reconnect.
constexpr Millis kSilenceLimit{4000};
// A reconnect brought forward because the network is back waits up to this long.
constexpr Millis kNetworkBackSpread{1000};
// How often the audio position is compared while sound flows.
constexpr Millis kPositionCheck{1000};

FailureKind kindOf(const std::exception &e) {
    const auto *f = dynamic_cast<const Failure *>(&e);
    return f ? f->kind() : FailureKind::fault;
}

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
      _scheduler(std::move(deps.scheduler)),
      _clock(deps.clock),
      _session(deps.session),
      _artUriValue(std::move(deps.artUri)) {
    if (!_player || !_scheduler || !_clock || !_session || !deps.lifecycle)
        throw std::invalid_argument("an audio handler needs its player, time, session and lifecycle");
    // 1. Flags start cleared (member initialisers); the player with its default settings.
    // 2. The base starts with an idle, not-playing state and no item (MediaSessionHandler).
    // 3. Every player report: sound flowing ends the back-off; the state follows the player.
    _reportSubscription =
        _player->reports().listen([this](const PlayerReport &) { _judgeSound(); },
                                  [](const QString &error) { debugLog(QStringLiteral("playerState error: "), error); });
    // 4. The initial item.
    _mediaItem.push(SessionItem{QStringLiteral("tamsel"), QStringLiteral("Tamsel FM"), std::nullopt,
                                QStringLiteral("Live Radio"), std::nullopt, _artUri(), true, true});
    // 5.-7.
    _attachSessionHandlers();
    _watchForDropouts();
    AppLifecycle &lifecycle = *deps.lifecycle;
    _lifecycleListener = lifecycle.onResumed([this] { _onAppResumed(); });
    _networkListener = lifecycle.onNetworkBack([this] { _onNetworkBack(); });
}

FmBaseHandler::~FmBaseHandler() = default;

// ---- listening -----------------------------------------------------------------------------------

QCoro::Task<> FmBaseHandler::playStation(Station station) {
    // Another station is the listener's choice: a dropout of the one before ends without a line.
    if (_url && *_url != station.streamUrl) _endDropout();
    wantPlaying = true;
    _unavailableSince.reset();  // the listener's own try starts the patience afresh
    _url = station.streamUrl;
    _station = station;
    _publishMediaItem(QStringLiteral("Tamsel FM · ") + station.genre, station.name);
    co_await _start(station.streamUrl);
}

QCoro::Task<> FmBaseHandler::_start(QString url) {
    _url = url;
    _starting = true;
    ++_startsRunning;
    // A start that a newer one, a stop or a given-up attempt replaced fails quietly: the listener
    // switching stations is neither an error nor a dropout.
    const std::uint64_t attempt = ++_attempt;
    // Each attempt has its own time to give sound.
    _soundWatch.cancel();
    const QString failed = QStringLiteral("audio _start error: ");
    try {
        // A loaded stream that has ended since (a dropout, then a pause) cannot be resumed.
        const auto phase = _player->phase();
        if (_loadedUrl != url || phase == ProcessingPhase::idle || phase == ProcessingPhase::completed) {
            // Until this load completes, no stream is loaded: switching back to the station before
            // loads it again.
            _loadedUrl.reset();
            _lastPosition.reset();
            _positionMoves = false;
            co_await _player->stop();
            if (wantPlaying && attempt == _attempt) _awaitSound(kNoSoundLimit, failed);
            co_await _player->setUrl(url);
            _loadedUrl = url;
        } else if (wantPlaying && !_soundFlowing) {
            _awaitSound(kNoSoundLimit, failed);
        }
        // A pause or stop while the stream was loading wins: the listener asked for silence.
        if (wantPlaying) co_await _player->play();
    } catch (const std::exception &e) {
        if (attempt == _attempt) {
            debugLog(failed, errorText(e));
            _soundWatch.cancel();
            _loadedUrl.reset();
            if (!_stoppedByRefusal(kindOf(e))) _scheduleReconnect();
        }
    }
    if (--_startsRunning == 0) _starting = false;
}

QCoro::Task<> FmBaseHandler::pause() {
    wantPlaying = false;
    _unavailableSince.reset();
    _interrupted = false;
    _reconnectTimer.cancel();
    _soundWatch.cancel();
    _endDropout();
    co_await _player->pause();
}

QCoro::Task<> FmBaseHandler::stop() {
    wantPlaying = false;
    _unavailableSince.reset();
    _interrupted = false;
    ++_attempt;  // a load still pending was asked to stop
    _reconnectTimer.cancel();
    _soundWatch.cancel();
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
        if (!_stoppedByRefusal(error.kind)) _scheduleReconnect();
    });
}

// Sound flows when the player plays a ready stream whose audio position moves on (a player that
// reports no position is judged by its phase alone). Sound coming ends a wait for it; sound going
// while the player still means to play starts one: a silence that lasts is cut short by a
// reconnect. The published state follows.
void FmBaseHandler::_judgeSound() {
    const bool ready = _player->playing() && _player->phase() == ProcessingPhase::ready;
    if (!ready) _positionStuck = false;
    const bool flowing = ready && !_positionStuck;
    if (ready && !_positionCheck.isActive())
        _positionCheck = _scheduler->periodic(kPositionCheck, [this] { _checkPosition(); });
    else if (!ready)
        _positionCheck.cancel();
    if (flowing && !_soundFlowing) {
        _soundFlowing = true;
        _soundGoneAt.reset();
        _soundWatch.cancel();
        _onSoundAgain();
    } else if (!flowing && _soundFlowing) {
        _soundFlowing = false;
        _soundGoneAt = _clock->now();
        // Not playing any more: a pause, a stop, or a stream that ended, which reconnects by itself.
        if (wantPlaying && _player->playing()) _awaitSound(kSilenceLimit, QStringLiteral("stream error: "));
    }
    _playbackState.push(_stateNow());
}

void FmBaseHandler::_checkPosition() {
    const auto position = _player->position();
    if (_lastPosition && position > *_lastPosition) _positionMoves = true;
    const bool stuck = _positionMoves && _lastPosition && position == *_lastPosition;
    _lastPosition = position;
    if (stuck == _positionStuck) return;
    _positionStuck = stuck;
    _judgeSound();
}

void FmBaseHandler::_awaitSound(Millis limit, QString context) {
    if (_soundWatch.isActive()) return;
    _soundWatch = _scheduler->singleShot(limit, [this, limit, context = std::move(context)] {
        // An interruption or a pending reconnect has taken over meanwhile.
        if (!wantPlaying || _soundFlowing || _interrupted || _reconnectTimer.isActive()) return;
        const QString state = _positionStuck ? QStringLiteral("the audio position stands still")
                                             : QString::fromLatin1(toString(_player->phase()));
        debugLog(context, QStringLiteral("no audio for %1 s (%2): ").arg(limit.count() / 1000).arg(state) +
                              _url.value_or(QString()));
        _giveUpAttempt();
    });
}

// A start or a stream that gives no sound is a failed attempt: the player lets go of it (a load
// still pending then fails quietly) and the back-off takes over.
void FmBaseHandler::_giveUpAttempt() {
    ++_attempt;
    _loadedUrl.reset();
    _positionStuck = false;
    _positionCheck.cancel();
    _scheduleReconnect();
    runDetached(_player->stop(), QStringLiteral("audio reconnect error: "));
}

// Sound flowing again ends the back-off, and ends a dropout with one line saying how long the
// sound was gone, so that a listener's report of a gap can be matched with the log.
void FmBaseHandler::_onSoundAgain() {
    _reconnectAttempts = 0;
    _unavailableSince.reset();
    _heardSound = true;
    if (!_droppedAt) return;
    const double gone = static_cast<double>(_droppedAt->msecsTo(_clock->now())) / 1000.0;
    _droppedAt.reset();
    debugLog(QStringLiteral("stream back: "), _url.value_or(QString()) + QStringLiteral(" after ") +
                                                  QString::number(gone, 'f', 1) + QStringLiteral(" s"));
}

void FmBaseHandler::_scheduleReconnect() {
    _soundWatch.cancel();  // the back-off takes over; the next start waits for sound afresh
    if (!wantPlaying) return;
    if (_reconnectTimer.isActive()) return;
    // The first failure after sound was heard starts a dropout: one line, however many attempts
    // follow (each failed attempt logs its own error).
    if (_heardSound && !_droppedAt) {
        _droppedAt = _soundGoneAt.value_or(_clock->now());
        debugLog(QStringLiteral("stream dropped: "), _url.value_or(QString()));
    }
    _reconnectAttempts = std::clamp(_reconnectAttempts + 1, 1, kMaxReconnectAttempts);
    const Millis delay(1000LL << (_reconnectAttempts - 1));
    _reconnectTimer = _scheduler->singleShot(delay, [this] { _onReconnectDue(); });
}

// Trying again helps against faults, not against a server that refuses: what cannot pass stops at
// once, a stream that stays unavailable after the patience. Stopping is stop()'s, so screens show
// the station stopped, and the listener is told why.
bool FmBaseHandler::_stoppedByRefusal(FailureKind kind) {
    if (kind == FailureKind::fault || !wantPlaying) return false;
    const QDateTime now = _clock->now();
    if (kind == FailureKind::unavailable) {
        if (!_unavailableSince) _unavailableSince = now;
        if (_unavailableSince->msecsTo(now) < kUnavailablePatience.count()) return false;
    }
    const QString why = kind == FailureKind::refused
                            ? QStringLiteral("refused")
                            : QStringLiteral("unavailable for %1 s").arg(_unavailableSince->secsTo(now));
    debugLog(QStringLiteral("stream refused: "), _url.value_or(QString()) + QStringLiteral(" (") + why + u')');
    _unavailableSince.reset();
    runDetached(stop(), QStringLiteral("audio stop error: "));
    if (_station) _refusals.push(StreamRefusal{*_station, kind});
    return true;
}

// The listener paused or stopped: silence is chosen, not a dropout, and the next sound starts
// afresh.
void FmBaseHandler::_endDropout() {
    _droppedAt.reset();
    _soundGoneAt.reset();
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

// The back-off protects the servers from clients that retry blindly; a sign that the network is
// back is no blind retry. A reconnect that waits is brought forward to within a second, spread
// over that second so that the listeners of a network that comes back do not all return at once.
void FmBaseHandler::_onNetworkBack() {
    if (!wantPlaying || !_reconnectTimer.isActive()) return;
    const Millis delay(QRandomGenerator::global()->bounded(static_cast<int>(kNetworkBackSpread.count())));
    _reconnectTimer = _scheduler->singleShot(delay, [this] { _onReconnectDue(); });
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
    _soundWatch.cancel();  // silence is what the interruption asks for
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
    // A stream whose audio stands still is waiting for sound, whatever the player believes.
    state.processingState = _positionStuck ? ProcessingPhase::buffering : _player->phase();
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
