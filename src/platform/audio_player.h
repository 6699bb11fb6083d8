#pragma once
// The audio player seam: one network stream at a time, driven by the audio handler.
//
// Contract
// - Operations that complete later are QCoro tasks. setUrl() completes when the source is loaded
//   and fails (throws Failure) when it cannot be opened, is replaced by a newer setUrl() or is
//   stopped before it loaded. Implementations accept only http and https URLs; any other scheme
//   fails setUrl() without touching the back end.
// - playing() is the playing mode: true after play() until pause(), stop(), or the end or failure
//   of the loaded stream. phase() is the processing phase of the source.
// - position() is the time of the audio played from the loaded stream: it moves on while sound
//   reaches the output and stands still while none does (noise, a decoder that gives nothing),
//   whatever the phase says. The handler takes a position that stands still while ready for a
//   silence; a back end that cannot tell keeps it at zero.
// - reports() replays the latest PlayerReport to each new listener and delivers one whenever
//   playing or phase changes. phases() delivers every phase change (no repeats). errors() carries
//   playback failures of a stream that had loaded (a load that fails is reported by setUrl alone).
// - Failures say their kind (platform/completion.h): a scheme that is not played, a redirect that
//   is not followed and a refused certificate are refused; an HTTP status of 400 to 499 other than
//   408 and 429 is unavailable; anything else is a fault.
//
// Threading: UI thread only. Streams deliver on the UI thread, never from inside a back-end thread.

#include "platform/completion.h"
#include "platform/event_stream.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include <chrono>

namespace tamsel {

enum class ProcessingPhase {
    idle,       // nothing loaded, or stopped
    loading,    // opening the stream
    buffering,  // loaded, waiting for enough data to play
    ready,      // sound is flowing or can flow
    completed,  // the stream ended (the server hung up)
};

const char *toString(ProcessingPhase phase);

struct PlayerReport {
    bool playing = false;
    ProcessingPhase phase = ProcessingPhase::idle;
    bool operator==(const PlayerReport &) const = default;
};

struct PlaybackError {
    int code = 0;
    QString message;
    FailureKind kind = FailureKind::fault;
};

// The kind of failure an HTTP status of 400 or more is: unavailable for the client errors other
// than 408 (time-out) and 429 (too many requests), which pass, as server errors do.
FailureKind httpFailureKind(int status);

// Only http and https stream URLs may reach a player back end.
bool isAllowedStreamUrl(const QString &url);
// The URL as a player back end takes it: scheme and host in lower case ("HTTP://" is http, which
// libmpv's protocol table would not find), percent-encoded; none when it is not allowed.
std::optional<QString> playableStreamUrl(const QString &url);

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> setUrl(QString url) = 0;
    // Completes once the command is accepted; does not wait for sound.
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    // 0.0 to 1.0; values outside are clamped.
    virtual QCoro::Task<> setVolume(double volume) = 0;

    virtual bool playing() const = 0;
    virtual ProcessingPhase phase() const = 0;
    virtual std::chrono::milliseconds position() const = 0;
    virtual std::chrono::milliseconds bufferedPosition() const = 0;
    virtual double speed() const = 0;

    ReplayStream<PlayerReport> &reports() { return _reports; }
    EventStream<ProcessingPhase> &phases() { return _phases; }
    EventStream<PlaybackError> &errors() { return _errors; }

protected:
    AudioPlayer() : _reports(PlayerReport{}) {}
    // For implementations: publish a new state; emits a report and a phase only on a real change.
    void publishState(bool playing, ProcessingPhase phase) {
        const PlayerReport next{playing, phase};
        const auto &last = _reports.latest();
        const bool phaseChanged = !last || last->phase != phase;
        if (last && *last == next) return;
        _reports.push(next);
        if (phaseChanged) _phases.push(phase);
    }

    ReplayStream<PlayerReport> _reports;
    EventStream<ProcessingPhase> _phases;
    EventStream<PlaybackError> _errors;
};

// The player when no back end could be made: it stays idle, and every load or play fails with the
// error the back end had, so a start takes the handler's usual failure path. Stop, pause and volume
// have nothing to do.
class UnavailableAudioPlayer final : public AudioPlayer {
public:
    explicit UnavailableAudioPlayer(QString error) : _error(std::move(error)) {}

    QCoro::Task<> stop() override;
    QCoro::Task<> setUrl(QString url) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> setVolume(double volume) override;

    bool playing() const override { return false; }
    ProcessingPhase phase() const override { return ProcessingPhase::idle; }
    std::chrono::milliseconds position() const override { return {}; }
    std::chrono::milliseconds bufferedPosition() const override { return {}; }
    double speed() const override { return 1.0; }

private:
    QString _error;
};

}  // namespace tamsel
