#include "audio/audio_startup.h"

#include "audio/mpris_service.h"
#include "platform/debug_log.h"
#include "platform/gst_audio_player.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace tamsel {

FmBaseHandler *_audioHandler = nullptr;
bool _audioServiceOk = false;
bool _showAudioStatus = false;
QString _audioStatusText;
QColor _audioStatusColor = audioStatusOrange();

namespace {

// Owns the handler and the service for the life of the application object.
class AudioRuntime final : public QObject {
public:
    using QObject::QObject;
    ~AudioRuntime() override {
        service.reset();  // stops listening before the handler goes
        if (_audioHandler == handler.get()) _audioHandler = nullptr;
        handler.reset();
    }
    std::unique_ptr<FmBaseHandler> handler;
    std::unique_ptr<MprisService> service;
};

QPointer<AudioRuntime> g_runtime;

// The session bus, without libdbus's X11 autolaunch (which would leave a bus daemon behind):
// DBUS_SESSION_BUS_ADDRESS, else the user's bus socket under XDG_RUNTIME_DIR. Throws Failure when
// neither is there.
QDBusConnection sessionBusOrThrow() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return QDBusConnection::sessionBus();
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtimeDir + QStringLiteral("/bus");
    if (!runtimeDir.isEmpty() && QFileInfo(socket).exists())
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket,
                                             QStringLiteral("tamsel-session-bus"));
    throw Failure(QStringLiteral("no session D-Bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
}

QString errorText(const std::exception &e) {
    if (const auto *f = dynamic_cast<const Failure *>(&e)) return f->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

void shutdownAudio() { delete g_runtime.data(); }

void startAudio(AudioStartupOptions options) {
    shutdownAudio();
    auto *runtime = new AudioRuntime(QCoreApplication::instance());
    g_runtime = runtime;

    auto makePlayer = options.makePlayer ? options.makePlayer : [] {
        return std::unique_ptr<AudioPlayer>(std::make_unique<GstAudioPlayer>());
    };
    auto makeDeps = [&](std::unique_ptr<AudioPlayer> player) {
        AudioHandlerDeps deps;
        deps.player = std::move(player);
        deps.scheduler = options.scheduler;
        deps.clock = options.clock;
        deps.session = options.session ? options.session : &desktopAudioSession();
        deps.lifecycle = options.lifecycle ? options.lifecycle : &appLifecycle();
        deps.artUri = options.artUri;
        return deps;
    };

    // The audio session, for music playback.
    AudioSession &session = options.session ? *options.session : desktopAudioSession();
    try {
        session.configure(AudioSessionConfig{});
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("AudioSession configure failed: "), errorText(e));
    }

    // The background media-session service, which creates the handler.
    const char *step = "connecting to the session bus";
    try {
        auto service = std::make_unique<MprisService>(options.bus ? *options.bus : sessionBusOrThrow());
        step = "taking the MPRIS bus name";
        service->claimName();
        step = "creating the audio handler";
        auto handler = std::make_unique<TamselAudioHandler>(makeDeps(makePlayer()));
        step = "registering the MPRIS object";
        service->attach(*handler);
        runtime->handler = std::move(handler);
        runtime->service = std::move(service);
        _audioHandler = runtime->handler.get();
        _audioServiceOk = true;
        _showAudioStatus = false;
        _audioStatusText.clear();
        return;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("AudioService init failed: "),
                 errorText(e) + QLatin1Char('\n') + QStringLiteral("    at startAudio, ") + QLatin1String(step));
    }
    // Without a player back end the app still starts, silent: every start fails with the back end's
    // error and takes the handler's usual failure path (logged, retried by the back-off).
    std::unique_ptr<AudioPlayer> player;
    try {
        player = makePlayer();
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("AudioPlayer init failed: "), errorText(e));
        player = std::make_unique<UnavailableAudioPlayer>(errorText(e));
    }
    runtime->handler = std::make_unique<SimpleAudioHandler>(makeDeps(std::move(player)));
    _audioHandler = runtime->handler.get();
    _audioServiceOk = false;
    _showAudioStatus = true;
    _audioStatusText = QStringLiteral("Hintergrund-Modus nicht verfügbar");
    _audioStatusColor = audioStatusOrange();
}

}  // namespace tamsel
