#pragma once
// The audio steps of the program's start-up and the process-wide audio globals.
//
// startAudio() runs once from the program's entry, after the QApplication exists and before any
// screen is built. In order: configures the audio session for music playback (a failure is logged
// as "AudioSession configure failed: " and start-up goes on), then starts the background
// media-session service (MPRIS on the session D-Bus), which creates a TamselAudioHandler. When the
// service cannot start (no session bus, the bus name is taken, ...) it logs "AudioService init
// failed: " with the error, creates a SimpleAudioHandler directly and raises the audio status
// banner. When not even the fallback's player can be made, it logs "AudioPlayer init failed: "
// with the error and the fallback handler gets a player whose every start fails with that error:
// the app runs without sound. Either way `_audioHandler` is set when it returns. The handler and
// the service live until the QApplication is destroyed.
//
// Threading: UI thread only.

#include "audio/fm_base_handler.h"

#include <QColor>
#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tamsel {

// The one audio handler; set by startAudio() before any screen exists.
extern FmBaseHandler *_audioHandler;
// True when the background media-session service started and created the handler.
extern bool _audioServiceOk;
// While true, the radio tab shows the audio status banner (the app root clears it after 6 s).
extern bool _showAudioStatus;
extern QString _audioStatusText;
extern QColor _audioStatusColor;

// Orange of the audio status banner.
inline QColor audioStatusOrange() { return QColor(0xFF, 0x98, 0x00); }

// Settings of the background service's playback notification. The desktop service shows no
// notification and keeps them only for completeness.
struct AudioServiceConfig {
    bool resumeOnClick = true;
    QString notificationChannelId = QStringLiteral("de.tamsel.tamsel_fm.channel.audio");
    QString notificationChannelName = QStringLiteral("Wiedergabe");
    QString notificationChannelDescription = QStringLiteral("Steuerung für den laufenden Tamsel FM Stream");
    QColor notificationColor = QColor(0x6C, 0x63, 0xFF);
    QString notificationIcon = QStringLiteral("drawable/ic_notification");
    bool showBadge = false;
    bool clickOpensApp = true;
    bool ongoingWhilePlaying = false;
    bool stopForegroundOnPause = false;
    int artDownscaleWidth = 256;
    int artDownscaleHeight = 256;
    int fastForwardSeconds = 10;
    int rewindSeconds = 10;
    bool preloadArtwork = false;
};

struct AudioStartupOptions {
    // Builds the player of the handler; default: GStreamer with the desktop's sound.
    std::function<std::unique_ptr<AudioPlayer>()> makePlayer;
    AudioSession *session = nullptr;       // default: desktopAudioSession()
    std::optional<QDBusConnection> bus;    // default: the session bus (never autolaunched)
    std::shared_ptr<Scheduler> scheduler;  // required
    const Clock *clock = nullptr;          // required
    AppLifecycle *lifecycle = nullptr;     // default: appLifecycle()
    QString artUri;                        // default: the network logo on the stream server
};

// The audio start-up. Calling it again (tests) replaces the previous handler and service.
void startAudio(AudioStartupOptions options = {});
// Ends the service and the handler before the application object goes (tests, orderly exit);
// `_audioHandler` is none afterwards.
void shutdownAudio();

}  // namespace tamsel
