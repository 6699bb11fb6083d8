#pragma once
// Window lifecycle notifications for the audio side.
//
// The app shell owns the window and calls notifyResumed() each time the window returns to the
// foreground (shown again, activated after being inactive, restored from minimised). Listeners
// (the audio handler resumes an interrupted stream there) run synchronously in subscription order.
//
// notifyNetworkBack() tells that the network is likely usable again after it was not: the
// desktop's network came back, the machine woke from sleep, or a server answered after failing.
// The audio handler then tries a stream that waits out its back-off at once.
//
// Threading: UI thread only.

#include "platform/event_stream.h"

namespace tamsel {

struct AppResumed {};
struct NetworkBack {};

class AppLifecycle {
public:
    [[nodiscard]] Subscription onResumed(std::function<void()> fn) {
        return _resumed.listen([fn = std::move(fn)](const AppResumed &) { fn(); });
    }
    void notifyResumed() { _resumed.push(AppResumed{}); }

    [[nodiscard]] Subscription onNetworkBack(std::function<void()> fn) {
        return _networkBack.listen([fn = std::move(fn)](const NetworkBack &) { fn(); });
    }
    void notifyNetworkBack() { _networkBack.push(NetworkBack{}); }

private:
    EventStream<AppResumed> _resumed;
    EventStream<NetworkBack> _networkBack;
};

// The process-wide notifier that the app shell calls.
AppLifecycle &appLifecycle();

}  // namespace tamsel
