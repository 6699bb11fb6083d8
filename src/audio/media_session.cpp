/*
 * Builds the control list that fits a playing flag, and gives a new handler its first item and
 * state.
 */
#include "audio/media_session.h"

namespace tamsel {

std::vector<MediaControl> SessionState::controlsFor(bool playing) {
    std::vector<MediaControl> controls;
    if (playing)
        controls.push_back({QStringLiteral("media-playback-pause"), QStringLiteral("Pause"), MediaAction::pause});
    else
        controls.push_back({QStringLiteral("media-playback-start"), QStringLiteral("Play"), MediaAction::play});
    controls.push_back({QStringLiteral("media-playback-stop"), QStringLiteral("Stop"), MediaAction::stop});
    return controls;
}

MediaSessionHandler::MediaSessionHandler()
    : _mediaItem(std::optional<SessionItem>{}), _playbackState([] {
          // A default SessionState has no controls, so they are filled in before the state becomes
          // the stream's first value.
          SessionState idle;
          idle.controls = SessionState::controlsFor(false);
          return idle;
      }()) {}

}  // namespace tamsel
