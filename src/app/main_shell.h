#pragma once
// The only page of the window: three tabs (radio, song requests, weather) above the translucent
// navigation bar, all created at once and kept alive while hidden; under the request and weather
// tabs a second mini player bar sits above the navigation bar. The shell owns the live radio
// service for its whole life, and pauses the service's status polling whenever the window is not
// in the foreground (focus lost, minimised, hidden, or not yet activated after it opened); when the
// window comes back it polls at once and tells the audio side that the app was resumed.
//
// Threading: UI thread only.

#include "platform/clock.h"
#include "radio/mini_player_bar.h"
#include "radio/playback_binding.h"

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>

namespace tamsel {

class AppLifecycle;
class GlassNavBar;
class LiveRadioService;
class MiniPlayerBar;
class RequestService;
class WeatherService;

class MainShell : public QWidget {
    Q_OBJECT
public:
    using ServiceFactory = std::function<std::unique_ptr<LiveRadioService>()>;

    // makeService: builds the service; audio: how the screens reach the audio handler and its
    // status; tabs: the calls of the request and weather tabs; lifecycle: where the shell reports
    // the window coming back and the network returning. The composition root chooses them all.
    struct TabServices {
        std::shared_ptr<const RequestService> requests;
        std::shared_ptr<WeatherService> weather;
    };
    MainShell(const ServiceFactory &makeService, AudioLink audio, TabServices tabs, AppLifecycle &lifecycle,
              QWidget *parent = nullptr);
    // Removes the lifecycle listener, closes the tabs, then disposes of the service.
    ~MainShell() override;

    enum class Lifecycle { resumed, inactive, hidden, paused };
    // What the window's state changes map to; public so tests can drive it.
    void onLifecycle(Lifecycle change);

    int tab() const { return _tab; }
    void setTab(int index);
    LiveRadioService &service() { return *_service; }
    GlassNavBar *navBar() const { return _navBar; }
    QWidget *tabPage(int index) const;
    // The mini player above the navigation bar; none while the radio tab is shown.
    MiniPlayerBar *compactPlayer() const { return _compactPlayer; }
    // Repaints the tabs from the present state (after a change of the start-up's audio status).
    void rebuild();

    static constexpr int kCompactPlayerBottomPadding = 86;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class LifecycleListener;
    void placeOverlays();

    std::unique_ptr<LiveRadioService> _service;
    AudioLink _audio;
    AppLifecycle &_lifecycle;
    TimerHandle _networkWatchDelay;
    bool _networkWatchPlanned = false;
    int _tab = 0;
    QWidget *_body;
    QStackedWidget *_stack;
    QWidget *_compactArea;
    QPointer<MiniPlayerBar> _compactPlayer;
    GlassNavBar *_navBar;
    std::unique_ptr<LifecycleListener> _lifecycleListener;
    bool _firstFocusGiven = false;
    // A window may open without focus: it counts as in the background until first activated.
    bool _inBackground = true;
};

}  // namespace tamsel
