#pragma once
// The live radio service on fake HTTP with a private preference store, on one virtual time: what
// screen and shell tests build on. A test fixture derives from it next to ::testing::Test, sets
// the HTTP responder in its constructor and adds the audio handler it wants (handlerOnFakePlayer).
// Header only, for tests that link the live library.

#include "live/live_radio_service.h"
#include "platform/fake_http_client.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "platform/virtual_time.h"

#include <memory>

namespace tamsel {

struct RadioWorld {
    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    MethodChannel channel{QString::fromLatin1(kPermissionsChannelName)};
    LocalPrefs prefs{channel};
    std::unique_ptr<LiveRadioService> service = makeService();

    // Another service over the same seams (a second start, or a service made by a shell).
    std::unique_ptr<LiveRadioService> makeService() {
        return std::make_unique<LiveRadioService>(http, *time, time, prefs, LiveSettings::defaults());
    }
};

}  // namespace tamsel
