#pragma once
// What the radio screens share with the process-wide audio handler `_audioHandler`: its
// want-playing flag, its player reports, and the now-playing text of the selected station.
// UI thread only; every function accepts that no handler exists (yet).

#include "audio/audio_startup.h"
#include "live/live_radio_service.h"
#include "platform/event_stream.h"
#include "radio/station_view.h"

#include <functional>
#include <utility>

namespace tamsel {

inline bool handlerWantsPlaying() { return _audioHandler && _audioHandler->wantPlaying; }

inline void setHandlerWantsPlaying(bool want) {
    if (_audioHandler) _audioHandler->wantPlaying = want;
}

// Follows the player reports of whichever handler `_audioHandler` holds; call bind() whenever it may
// have changed. The subscription ends with cancel() or with this object.
class PlayerReportBinding {
public:
    explicit PlayerReportBinding(std::function<void(const PlayerReport &)> onReport) : _onReport(std::move(onReport)) {}
    PlayerReportBinding(const PlayerReportBinding &) = delete;
    PlayerReportBinding &operator=(const PlayerReportBinding &) = delete;

    void bind() {
        if (_audioHandler == _bound) return;
        _bound = _audioHandler;
        _subscription.cancel();
        if (_bound) _subscription = _bound->playerReports().listen([this](const PlayerReport &r) { _onReport(r); });
    }
    void cancel() { _subscription.cancel(); }

private:
    std::function<void(const PlayerReport &)> _onReport;
    FmBaseHandler *_bound = nullptr;
    Subscription _subscription;
};

// Hands the station's current title and artist to the handler, which publishes a new media-session
// item only when they changed.
inline void publishNowPlaying(const LiveRadioService &service, const Station &station) {
    if (!_audioHandler) return;
    if (const auto status = service.statusOf(station.id)) {
        const NowPlayingText text = nowPlayingText(*status);
        _audioHandler->updateNowPlaying(text.title, text.artist);
    }
}

}  // namespace tamsel
