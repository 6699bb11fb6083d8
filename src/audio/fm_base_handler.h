#pragma once
// The audio handler: plays one station's live stream at a time, brings it back after dropouts
// (reconnect back-off 1, 2, 4, 8, 16, 32 s) and after audio interruptions, and publishes the
// media-session item and state. The start-up creates exactly one (see audio/audio_startup.h) and
// keeps it for the life of the process in `_audioHandler`.
//
// For screens
// - playStation(), pause(), stop(), setVolume() never fail: a stream that cannot be opened is
//   logged ("audio _start error: ...") and retried by the back-off while wantPlaying stays set.
//   A start that gives no sound within 8 s counts as such a failure. A start that a newer start
//   or a stop replaced (the listener switching stations) is no failure and logs nothing.
// - Sound flows when the player plays a ready stream whose audio position moves on. A silence
//   while the player means to play (its queue ran dry, noise in the stream, a decoder giving
//   nothing) resumes in place when it is short; after 4 s it is logged ("stream error: no audio
//   ...") and reconnected, so the listener is never long behind live. The session state shows
//   such a stream as buffering, never as playing.
//   What escapes a task the handler starts by itself (a reconnect, the pause on an interruption or
//   becoming noisy, a resume) is logged as one line ("audio reconnect error: ", ...).
// - A stream the server refuses is not retried for ever. A refusal that cannot pass (a scheme or a
//   redirect that is not played, a refused certificate) stops at once; a server that keeps saying
//   the stream is not there (HTTP 404 and the like: a station off the air, a mount gone) is retried
//   with the back-off for kUnavailablePatience, then stopped. Either way the handler stops as
//   stop() does, logs "stream refused: URL (...)" and tells streamRefusals(), where the radio tab
//   shows the listener a notice. Network faults (time-outs, lost connections, server errors, no
//   sound) keep the back-off for as long as the listener wants sound.
// - wantPlaying: the listener asked for sound and has not paused or stopped since. Screens may
//   read and write it.
// - playerReports(): the player's reports; replays the latest one to each new listener. Keep the
//   Subscription and drop it (or cancel()) at shut-down.
// - updateNowPlaying(title, artist) on every status update of the selected station; the session
//   item is republished only when title or artist changed.
// - Becoming noisy (headphones unplugged) pauses whenever wantPlaying is set, also while a
//   reconnect is pending or an interruption waits to resume: sound never moves to the speakers
//   unasked.
// - Window lifecycle: the handler listens to the AppLifecycle it was given (by default the
//   process-wide appLifecycle()); the app shell calls appLifecycle().notifyResumed() whenever the
//   window returns to the foreground, which resumes a stream that an interruption paused.
//   notifyNetworkBack() brings a reconnect that waits out its back-off forward to within 1 s.
//
// Threading: UI thread only. Operations interleave only at their waits.

#include "audio/app_lifecycle.h"
#include "audio/media_session.h"
#include "live/records.h"
#include "platform/audio_player.h"
#include "platform/audio_session.h"
#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tamsel {

// What a handler is built from; every part but the art address is required (the program's entry
// and the tests choose them).
struct AudioHandlerDeps {
    std::unique_ptr<AudioPlayer> player;
    std::shared_ptr<Scheduler> scheduler;
    const Clock *clock = nullptr;
    AudioSession *session = nullptr;
    AppLifecycle *lifecycle = nullptr;
    QString artUri;  // default: the network logo on the stream server
};

// A stream the handler stopped trying: the station and the kind of the last refusal.
struct StreamRefusal {
    Station station;
    FailureKind kind = FailureKind::refused;
};

class FmBaseHandler : public MediaSessionHandler {
public:
    // How long a stream may be unavailable (the server answering 4xx) before the handler stops.
    static constexpr Millis kUnavailablePatience{120'000};

    // Throws std::invalid_argument when a required part is missing.
    explicit FmBaseHandler(AudioHandlerDeps deps);
    ~FmBaseHandler() override;

    // Plays the station's stream. The station must be available (screens check this).
    QCoro::Task<> playStation(Station station);
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    // The media session's play request: resumes the current station as playStation() would;
    // does nothing before any station was started.
    QCoro::Task<> play() override;
    std::chrono::milliseconds position() const override { return _player->position(); }
    // 0.0 to 1.0, forwarded to the player; not stored here.
    QCoro::Task<> setVolume(double volume);
    // Title (or none) and artist (or none) of the selected station's current track.
    void updateNowPlaying(const std::optional<QString> &title, const std::optional<QString> &artist);

    bool wantPlaying = false;

    ReplayStream<PlayerReport> &playerReports() { return _player->reports(); }
    EventStream<StreamRefusal> &streamRefusals() { return _refusals; }
    AudioPlayer &player() { return *_player; }
    // The currently published session item (none before the first) and state.
    std::optional<SessionItem> sessionItem() const { return _mediaItem.latest().value_or(std::nullopt); }
    SessionState sessionState() const { return _playbackState.latest().value_or(SessionState{}); }

    // Read-only views for diagnostics and tests.
    const std::optional<Station> &station() const { return _station; }
    const std::optional<QString> &url() const { return _url; }
    const std::optional<QString> &loadedUrl() const { return _loadedUrl; }
    int reconnectAttempts() const { return _reconnectAttempts; }
    bool reconnectPending() const { return _reconnectTimer.isActive(); }
    bool interrupted() const { return _interrupted; }
    bool starting() const { return _starting; }

private:
    QCoro::Task<> _start(QString url);
    void _judgeSound();
    void _checkPosition();
    void _awaitSound(Millis limit, QString context);
    void _giveUpAttempt();
    void _watchForDropouts();
    void _scheduleReconnect();
    // After a failed attempt: true when the handler stopped for good (see streamRefusals()).
    bool _stoppedByRefusal(FailureKind kind);
    void _onReconnectDue();
    void _onSoundAgain();
    void _endDropout();
    void _attachSessionHandlers();
    void _onInterruption(const AudioInterruption &event);
    void _onBecomingNoisy();
    void _onAppResumed();
    void _onNetworkBack();
    QCoro::Task<> _resumeInterrupted();
    void _publishMediaItem(const QString &artist, const QString &title);
    SessionState _stateNow() const;
    const QString &_artUri();

    std::unique_ptr<AudioPlayer> _player;
    std::shared_ptr<Scheduler> _scheduler;
    const Clock *_clock;
    AudioSession *_session;
    QString _artUriValue;
    bool _artUriBuilt = false;

    std::optional<QString> _url;
    std::optional<QString> _loadedUrl;
    std::optional<Station> _station;
    bool _starting = false;
    int _startsRunning = 0;  // overlapping starts: _starting stays set until the last one ends
    bool _interrupted = false;
    std::optional<QDateTime> _interruptedAt;
    TimerHandle _reconnectTimer;
    int _reconnectAttempts = 0;
    std::optional<QDateTime> _unavailableSince;  // the first of unbroken 4xx refusals
    EventStream<StreamRefusal> _refusals;
    bool _heardSound = false;               // a ready stream played since the last pause or stop
    std::optional<QDateTime> _droppedAt;    // when the sound went away, while a dropout lasts
    std::uint64_t _attempt = 0;             // the newest start; stop and a given-up attempt count too
    bool _soundFlowing = false;             // playing, ready, and the audio position moves on
    std::optional<QDateTime> _soundGoneAt;  // when flowing sound last stopped, until it flows again
    TimerHandle _soundWatch;                // how long a start or a silence may wait for sound
    TimerHandle _positionCheck;             // compares the audio position while the stream is ready
    std::optional<std::chrono::milliseconds> _lastPosition;
    bool _positionMoves = false;  // the player reports a moving position for this stream
    bool _positionStuck = false;  // ... and it stood still at the last check

    Subscription _lifecycleListener;
    Subscription _networkListener;
    Subscription _reportSubscription;
    Subscription _phaseSubscription;
    Subscription _errorSubscription;
    Subscription _interruptionSubscription;
    Subscription _noisySubscription;
};

// Created by the background media-session service when it starts.
class TamselAudioHandler final : public FmBaseHandler {
public:
    using FmBaseHandler::FmBaseHandler;
};

// Created directly by the start-up when the media-session service cannot start.
class SimpleAudioHandler final : public FmBaseHandler {
public:
    using FmBaseHandler::FmBaseHandler;
};

}  // namespace tamsel
