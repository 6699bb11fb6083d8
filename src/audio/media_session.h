#pragma once
// What the operating system's media session shows: the session item (what plays) and the session
// state (playing or not, processing state, position, offered controls), and the base of every
// audio handler, which holds both as replaying streams and answers the session's requests.
//
// The media-session service (MPRIS on Linux) only listens to these streams and calls play(),
// pause() and stop(); the handler never calls the service. Moving to the next or previous station
// is asked for through requestSkip(): the handler does not know the stations' order, so the screen
// that shows them answers (skipRequests()) and says whether there is anything to move to
// (setCanSkip()).
//
// Threading: UI thread only.

#include "platform/audio_player.h"
#include "platform/event_stream.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace tamsel {

struct SessionItem {
    QString id;                    // the current stream URL, or "tamsel"
    QString title;                 // main line
    std::optional<QString> album;  // the current station's name, or "Tamsel FM"
    QString artist;                // second line
    std::optional<QString> genre;  // the current station's genre
    QString artUri;                // the network logo
    bool playable = true;
    bool live = true;  // a stream without duration
    bool operator==(const SessionItem &) const = default;
};

enum class MediaAction { play, pause, stop };

enum class SkipDirection { next, previous };

struct MediaControl {
    QString icon;  // a standard icon name (freedesktop icon naming)
    QString label;
    MediaAction action;
    bool operator==(const MediaControl &) const = default;
};

struct SessionState {
    std::vector<MediaControl> controls;  // pause or play, then stop
    std::vector<MediaAction> systemActions = {MediaAction::play, MediaAction::pause, MediaAction::stop};
    std::vector<int> compactControls = {0, 1};
    ProcessingPhase processingState = ProcessingPhase::idle;
    bool playing = false;
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds bufferedPosition{0};
    double speed = 1.0;
    bool operator==(const SessionState &) const = default;

    // The controls for a player in (or not in) playing mode.
    static std::vector<MediaControl> controlsFor(bool playing);
};

// The base that the media-session service talks to.
class MediaSessionHandler {
public:
    MediaSessionHandler();
    virtual ~MediaSessionHandler() = default;
    MediaSessionHandler(const MediaSessionHandler &) = delete;
    MediaSessionHandler &operator=(const MediaSessionHandler &) = delete;

    // The published item: none until the first one. Replays the latest to new listeners.
    ReplayStream<std::optional<SessionItem>> &mediaItem() { return _mediaItem; }
    // The published state; starts idle and not playing. Replays the latest to new listeners.
    ReplayStream<SessionState> &playbackState() { return _playbackState; }

    // Where playback is now. The published state keeps the position of its last change, which
    // may be long ago while a stream plays on.
    virtual std::chrono::milliseconds position() const {
        return _playbackState.latest().value_or(SessionState{}).position;
    }

    // Requests of the media session.
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> stop() = 0;
    void requestSkip(SkipDirection direction) { _skipRequests.push(direction); }

    // The session's requests to move on, for the screen that knows the stations' order.
    EventStream<SkipDirection> &skipRequests() { return _skipRequests; }
    // Whether there is a station to move to; false until that screen says so. Replays the latest.
    ReplayStream<bool> &canSkip() { return _canSkip; }
    void setCanSkip(bool can) {
        if (_canSkip.latest() != can) _canSkip.push(can);
    }

protected:
    ReplayStream<std::optional<SessionItem>> _mediaItem;
    ReplayStream<SessionState> _playbackState;
    EventStream<SkipDirection> _skipRequests;
    ReplayStream<bool> _canSkip{false};
};

}  // namespace tamsel
