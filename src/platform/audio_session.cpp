/*
 * Creates the shared desktop session on first use and returns that same object afterwards.
 */
#include "platform/audio_session.h"

namespace tamsel {

AudioSession &desktopAudioSession() {
    static DesktopAudioSession session;
    return session;
}

}  // namespace tamsel
