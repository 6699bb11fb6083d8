#pragma once
// The app's root: the window's only content is the main shell. The root applies the dark theme,
// removes the audio status banner 6 s after start, and answers the host's calls on the
// permissions channel: a negative notification-permission result shows the recovery dialog once,
// 1 s later, while the root is still shown.
//
// Threading: UI thread only.

#include "app/app_services.h"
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

class TamselFMApp : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kAudioBannerTime{6000};
    static constexpr Millis kNotificationDialogDelay{1000};

    // makeShell: builds the shell (tests give it a service of their own); by default a MainShell
    // over a live radio service, both from services.
    explicit TamselFMApp(AppServices services, const std::function<MainShell *()> &makeShell = {},
                         QWidget *parent = nullptr);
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

    AppServices _services;
    MainShell *_shell;
    TimerHandle _bannerTimer;
    TimerHandle _notificationTimer;
};

}  // namespace tamsel
