#pragma once
// Window lifecycle notifications for the audio side.
//
// The app shell owns the window and calls notifyResumed() each time the window returns to the
// foreground (shown again, activated after being inactive, restored from minimised). Listeners
// (the audio handler resumes an interrupted stream there) run synchronously in subscription order.
//
// Threading: UI thread only.

#include "platform/event_stream.h"

namespace tamsel {

struct AppResumed {};

class AppLifecycle {
public:
    [[nodiscard]] Subscription onResumed(std::function<void()> fn) {
        return _resumed.listen([fn = std::move(fn)](const AppResumed &) { fn(); });
    }
    void notifyResumed() { _resumed.push(AppResumed{}); }

private:
    EventStream<AppResumed> _resumed;
};

// The process-wide notifier that the app shell calls.
AppLifecycle &appLifecycle();

}  // namespace tamsel
