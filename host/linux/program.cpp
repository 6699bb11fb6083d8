#include "linux/program.h"

#include "app/app_main.h"
#include "app/tamsel_fm_app.h"
#include "audio/audio_startup.h"
#include "linux/color_scheme.h"
#include "linux/host_window.h"
#include "linux/preference_file.h"
#include "linux/single_instance.h"
#include "linux/sleep_inhibitor.h"
#include "linux/window_activation.h"
#include "platform/gst_runtime.h"
#include "platform/method_channel.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <xcb/xcb.h>

#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace tamsel::host {

Arguments collectArguments(int argc, char **argv) {
    Arguments out;
    for (int i = 1; i < argc; ++i) out.push_back(validUtf8OrEmpty(argv[i] ? argv[i] : ""));
    return out;
}

namespace {
QByteArray optionValue(int argc, char **argv, const char *name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return {};
}

bool x11Reachable(const QByteArray &display) {
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
}

// A compositor answers on WAYLAND_DISPLAY: a socket name in XDG_RUNTIME_DIR, or a path.
bool waylandReachable() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return true;  // a connection handed over by the starter
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) return false;
    const QByteArray path = name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// The session bus, never started for the program: none without an address and without the
// user's bus socket in XDG_RUNTIME_DIR.
QDBusConnection sessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return QDBusConnection::sessionBus();
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtimeDir + QStringLiteral("/bus");
    if (!runtimeDir.isEmpty() && QFileInfo::exists(socket))
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket,
                                             QStringLiteral("tamsel-session-bus"));
    return QDBusConnection(QString());
}
}  // namespace

void preferWayland(int argc, char **argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !optionValue(argc, argv, "-platform").isEmpty()) return;
    if (waylandReachable()) qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

bool displayReachable(int argc, char **argv) {
    QByteArray platforms = optionValue(argc, argv, "-platform");
    if (platforms.isEmpty()) platforms = qgetenv("QT_QPA_PLATFORM");
    QByteArray display = optionValue(argc, argv, "-display");
    if (display.isEmpty()) display = qgetenv("DISPLAY");
    if (platforms.isEmpty()) return waylandReachable() || (!display.isEmpty() && x11Reachable(display));
    for (const QByteArray &entry : platforms.split(';')) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        if (name == "xcb") {
            if (!display.isEmpty() && x11Reachable(display)) return true;
        } else if (name.startsWith("wayland")) {
            if (waylandReachable()) return true;
        } else if (!name.isEmpty()) {
            return true;  // offscreen, minimal, vnc, eglfs, ...: Qt opens them without a display server
        }
    }
    return false;
}

int runHost(int argc, char **argv) {
    // glibc raises its mmap threshold to the largest block freed, so after the first large block
    // such blocks come from the threads' arenas and stay resident there when freed (with the
    // earlier player, each of the first reconnects added 10 MB). A fixed threshold keeps large
    // blocks mapped on their own, and they go back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    Arguments arguments = collectArguments(argc, argv);
    if (arguments.size() == 1 && arguments.front() == "--version") {
        std::printf("%s\n", kDisplayVersion);
        return 0;
    }
    if (!displayReachable(argc, argv)) {
        std::cerr << "Failed to create view controller." << std::endl;
        return 1;
    }

    preferWayland(argc, argv);
    // Read before Qt takes the startup id out of the environment.
    const QVariantMap platformData = SingleInstance::platformDataFromEnvironment();

    QApplication::setApplicationName(QString::fromLatin1(kWindowTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(kDisplayVersion));
    QApplication::setDesktopFileName(QStringLiteral("de.tamsel.tamsel_fm"));
    TamselApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    setProgramTiming({&systemClock(), systemScheduler()});

    // A later start hands its arguments to the running program, which comes forward, and ends.
    // The app's entry ignores arguments, the first start's as well.
    QDBusConnection bus = sessionBus();
    QPointer<QWidget> top;
    SingleInstance instance(bus, [&top](const Arguments &, const QVariantMap &data) { bringForward(top, data); });
    if (instance.claim(arguments, platformData) == SingleInstance::Role::handedOver) return 0;
    TamselFMApp::applyTheme();
    QApplication::setWindowIcon(appIcon());

    PreferenceFile preferences(PreferenceFile::defaultPath());
    preferences.serve(permissionsChannel());

    int code = 0;
    {
        EngineWindow window(linkedEngine(), projectFromDataFolder('/', std::move(arguments)));
        if (!window.openWindow(QString::fromLatin1(kWindowTitle), {kOriginX, kOriginY}, {kWidth, kHeight})) {
            window.tearDown();
            permissionsChannel().setHostHandler({});
            return 1;
        }
        window.setQuitWhenClosed(true);
        // GStreamer starts (its registry, the player's plugins and the libraries they bring) once
        // the first frame is on screen: dlopen holds the dynamic loader's lock until a library is
        // relocated, and the first frame's own plug-in loads (the TLS back end, when the service is
        // made) would wait for it.
        window.whenOnScreen([] { GstRuntime::preload(); });

        top = window.window();
        ColorSchemeWatcher scheme(bus, [&top](TitleBarTheme theme) {
            if (top) setGtkThemeVariant(top, theme);
        });
        SleepInhibitor inhibitor(bus);
        Subscription playback;
        if (_audioHandler)
            playback = _audioHandler->playerReports().listen(
                [&inhibitor](const PlayerReport &report) { inhibitor.setPlaying(report.playing); });

        code = app.exec();
    }
    permissionsChannel().setHostHandler({});
    // A window closed at once may end the program while GStreamer's libraries are still being opened.
    GstRuntime::awaitOpening();
    return code;
}

}  // namespace tamsel::host
