#pragma once
// The app's root: the window's only content is the main shell. The root applies the dark theme,
// removes the audio status banner 6 s after start, and answers the host's calls on the
// permissions channel: a negative notification-permission result shows the recovery dialog once,
// 1 s later, while the root is still shown.
//
// Threading: UI thread only.

#include "platform/clock.h"
#include "radio/playback_binding.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tamsel {

class LocalPrefs;
class MainShell;
class MethodChannel;

// The audio handler and audio status that the start-up made, as the screens reach them.
AudioLink startupAudioLink();

struct AppRootDeps {
    std::shared_ptr<Scheduler> scheduler;  // default: systemScheduler()
    MethodChannel *channel = nullptr;      // default: permissionsChannel()
    LocalPrefs *prefs = nullptr;           // default: LocalPrefs::instance()
    // Builds the shell (tests give it a service on fake seams); default: a MainShell on the real
    // service and startupAudioLink().
    std::function<MainShell *()> makeShell;
};

class TamselFMApp : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kAudioBannerTime{6000};
    static constexpr Millis kNotificationDialogDelay{1000};

    explicit TamselFMApp(AppRootDeps deps = {}, QWidget *parent = nullptr);
    // Removes the permissions handler from the channel.
    ~TamselFMApp() override;

    MainShell *shell() const { return _shell; }

    // Applies the dark palette and the app font to the whole application.
    static void applyTheme();

private:
    QCoro::Task<> _maybeShowNotificationRecovery();
    void _showNotificationRecoveryDialog();
    void _configureNotificationResultChannel();
    bool _isShown() const { return isVisible(); }

    std::shared_ptr<Scheduler> _scheduler;
    MethodChannel *_channel;
    LocalPrefs *_prefs;
    MainShell *_shell;
    TimerHandle _bannerTimer;
    TimerHandle _notificationTimer;
};

}  // namespace tamsel
