/*
 * Gathers the program's real parts into one AppServices; clock, prefs, channel and lifecycle are
 * bare addresses that the struct does not own, so they must outlive its users.
 */
#include "app/app_services.h"

#include "app/tamsel_fm_app.h"
#include "audio/app_lifecycle.h"
#include "platform/http_client.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"

namespace tamsel {

AppServices programServices() {
    AppServices s;
    s.clock = &systemClock();
    s.scheduler = systemScheduler();
    s.http = defaultHttpClient();
    s.prefs = &LocalPrefs::instance();
    s.channel = &permissionsChannel();
    s.lifecycle = &appLifecycle();
    s.audio = startupAudioLink();
    s.settings = liveSettings();
    return s;
}

}  // namespace tamsel
