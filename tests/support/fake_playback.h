#pragma once
// An audio handler over the player double, on virtual time: what screen and shell tests play
// through. Header only, for tests that link the audio library.

#include "audio/fm_base_handler.h"
#include "platform/fake_audio_player.h"
#include "platform/virtual_time.h"

#include <memory>

namespace tamsel {

// deps may bring the session, lifecycle or art address (else the program's own); player and time
// are set here. The player double stays owned by the handler; *player (when given) points at it.
template <class Handler = FmBaseHandler>
std::unique_ptr<Handler> handlerOnFakePlayer(const std::shared_ptr<VirtualTime> &time,
                                             FakeAudioPlayer **player = nullptr, AudioHandlerDeps deps = {}) {
    auto fake = std::make_unique<FakeAudioPlayer>();
    if (player) *player = fake.get();
    deps.player = std::move(fake);
    deps.scheduler = time;
    deps.clock = time.get();
    if (!deps.session) deps.session = &desktopAudioSession();
    if (!deps.lifecycle) deps.lifecycle = &appLifecycle();
    return std::make_unique<Handler>(std::move(deps));
}

}  // namespace tamsel
