// The Linux program as a process: its version, its exit code and message without a display, a later
// start handing over to the running one, and, under a private Xvfb with a stand-in portal on a
// private session bus, the window it opens, the title bar that follows the portal, the window
// brought forward by a second start, and the exit code after a normal close.
#include "linux/single_instance.h"

#include "async_wait.h"
#include "audio/private_bus.h"
#include "stand_ins.h"
#include "tamsel_version.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tamsel::host {
namespace {

using tamsel::testing::PrivateSessionBus;
using tamsel::testing::StandInPortal;
using tamsel::testing::waitUntil;

QString program() { return qEnvironmentVariable("TAMSEL_BINARY_DIR") + QStringLiteral("/host/tamsel_fm"); }

// Runs a program to its end (or the watchdog) inside the event loop, so stand-ins keep answering.
struct Finished {
    // Stays -1 when the program did not start, ran out of time or crashed, so a test that expects
    // 0 or 1 fails in those cases too.
    int code = -1;
    QString out, err;
};
// Blocks the caller but not the event loop. Output is handed back only after the program has ended
// by itself; a failed start or a timeout returns empty strings.
Finished run(const QString &exe, const QStringList &args, const QProcessEnvironment &env, int timeoutMs = 30000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, args);
    Finished r;
    if (!p.waitForStarted(5000)) return r;
    // QProcess::waitForFinished would block this thread without turning its event loop, and a
    // child waiting for a D-Bus answer from an object living here would then hang until the
    // timeout.
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, timeoutMs)) {
        // The wait after the kill lets the child be reaped before p is destroyed.
        p.kill();
        p.waitForFinished(3000);
        return r;
    }
    // QProcess gives no valid exit code after a crash, so a crash is mapped to -1 instead of
    // passing on whatever exitCode() holds.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Takes out the variables by which Qt finds a display or is told its platform, so the outcome does
// not depend on the desktop the tests run on. The rest of the environment is kept.
QProcessEnvironment withoutDisplay() {
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    return env;
}

TEST(HostProgram, VersionIsPrintedAndNoWindowIsNeeded) {
    const Finished r = run(program(), {QStringLiteral("--version")}, withoutDisplay());
    EXPECT_EQ(r.code, 0);
    // The whole output is compared: the version literal joined with one newline. A further line on
    // standard output would fail the test.
    EXPECT_EQ(r.out, QStringLiteral(TAMSEL_DISPLAY_VERSION "\n"));
}

TEST(HostProgram, WithoutADisplayTheViewControllerFailsWithExitCodeOne) {
    struct Case {
        const char *why;
        QString name, value;
    };
    const std::vector<Case> cases = {
        {"no display at all", {}, {}},
        {"a display nobody serves", QStringLiteral("DISPLAY"), QStringLiteral(":4711")},
        {"X11 asked for by name, none there", QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
        {"a Wayland display nobody serves", QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-tamsel-none")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        auto env = withoutDisplay();
        // The first case has an empty name and adds nothing; each other case puts back exactly one
        // variable, so one cause is tested at a time.
        if (!c.name.isEmpty()) env.insert(c.name, c.value);
        const Finished r = run(program(), {QStringLiteral("Kanal")}, env);
        EXPECT_EQ(r.code, 1);
        // Standard error must match exactly, so an additional message from Qt or the program also
        // fails here.
        EXPECT_EQ(r.err, QStringLiteral("Failed to create view controller.\n"));
    }
}

TEST(HostProgram, ALaterStartHandsItsArgumentsToTheRunningProgramAndEndsWithZero) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
    std::vector<std::pair<Arguments, QVariantMap>> starts;
    SingleInstance running(bus.connect(QStringLiteral("running")),
                           [&](const Arguments &a, const QVariantMap &data) { starts.emplace_back(a, data); });
    // The claim has to come before the program is run: with the name still free, the child would
    // find no running instance to hand its arguments to.
    ASSERT_EQ(running.claim({}, {}), SingleInstance::Role::first);

    QTemporaryDir config;
    auto env = bus.clientEnvironment();
    // The offscreen platform needs no X server, so this test depends on the private bus alone.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-1"));
    env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-1_TIME4711"));
    const Finished r = run(program(), {QStringLiteral("Kanal"), QStringLiteral("zwei Wörter")}, env);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // An assertion that stops the test, because the lines below index starts[0]. The callback has
    // run by now, since run() turns the event loop while it waits.
    ASSERT_EQ(starts.size(), 1u);
    // The second argument holds a space and an umlaut: it must arrive as one argument with its
    // UTF-8 bytes intact, and the program's own path must not be among them.
    EXPECT_EQ(starts[0].first, (Arguments{"Kanal", "zwei Wörter"}));
    EXPECT_EQ(starts[0].second.value(QStringLiteral("activation-token")).toString(), QStringLiteral("token-1"));
    EXPECT_EQ(starts[0].second.value(QStringLiteral("desktop-startup-id")).toString(),
              QStringLiteral("launcher-1_TIME4711"));
    EXPECT_TRUE(QDir(config.path()).isEmpty()) << "the later start touched the preferences";
}

// An X server of this test alone, on the display number it picks itself. It never resets: a
// server resets when its last client leaves (each xdotool the test runs while the program is still
// starting), and a program connecting during the reset is refused.
class PrivateXServer {
public:
    // Asks first, kills after three seconds, and then waits again so that the process is gone
    // before QProcess is destroyed. If the first wait succeeded, the second returns at once.
    ~PrivateXServer() {
        if (_server.state() != QProcess::NotRunning) {
            _server.terminate();
            if (!_server.waitForFinished(3000)) _server.kill();
            _server.waitForFinished(3000);
        }
    }
    // With -displayfd 1 the server picks a free display number and writes it to standard output
    // once it is ready, so reading that line yields the name and also waits for readiness.
    bool start() {
        _server.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!_server.waitForStarted(5000)) return false;
        // The number can arrive in pieces, so this reads on until a whole line is there. A line
        // "99\n" becomes ":99".
        while (!_server.canReadLine())
            if (!_server.waitForReadyRead(10000)) return false;
        _display = QStringLiteral(":") + QString::fromUtf8(_server.readLine()).trimmed();
        // An empty line would leave just ":", of length 1, which counts as a failed start.
        return _display.size() > 1;
    }
    const QString &display() const { return _display; }

private:
    QProcess _server;
    QString _display;
};

class HostProgramOnX11 : public ::testing::Test {
protected:
    // A failed assertion in here ends SetUp, and googletest then skips the test body, so the tests
    // can rely on all the servers running.
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_FAIL() << "Xvfb is missing: scripts/install-deps installs it";
        ASSERT_TRUE(_x.start()) << "Xvfb did not start";
        ASSERT_TRUE(_bus.start()) << "dbus-daemon did not start";
        _service = _bus.connect(QStringLiteral("portal"));
        ASSERT_TRUE(_portal.serve(_service));
        _env = _bus.clientEnvironment();
        _env.insert(QStringLiteral("DISPLAY"), _x.display());
        // Without these two removals a Wayland session or a forced platform on the developer's
        // machine could take the window away from the private X server, where xdotool looks for
        // it.
        _env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        _env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        _env.insert(QStringLiteral("XDG_CONFIG_HOME"), _config.path());
        // Nothing answers here: the app shows its empty state and logs the failures.
        _env.insert(QStringLiteral("TAMSEL_API_BASE"), QStringLiteral("http://127.0.0.1:9"));
        _env.insert(QStringLiteral("TAMSEL_STREAM_BASE"), QStringLiteral("http://127.0.0.1:9"));
    }
    // Gives standard output alone. A tool that fails or times out yields an empty string or
    // partial answer, which the callers treat as "not yet" while they poll.
    QString tool(const QString &exe, const QStringList &args) {
        auto env = _env;
        return run(exe, args, env, 10000).out.trimmed();
    }
    // The pattern is anchored, so a title that merely contains the name does not match. xdotool
    // prints one id per line; the first is taken, and no match gives an empty string.
    QString visibleWindow() {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("^tamsel_fm$")})
            .section(QLatin1Char('\n'), 0, 0);
    }
    // Skipping empty parts makes "no window" an empty list rather than a list with one empty
    // string.
    QStringList visibleWindows() {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("^tamsel_fm$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString focusedWindow() { return tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}); }
    // Gives the keyboard focus to the root window, as when the listener works elsewhere.
    void focusElsewhere() {
        // sync() waits for the server's reply, so the focus request has been handled by the time
        // the script ends.
        const QString script = QStringLiteral(
            "from Xlib import X, display\n"
            "d = display.Display()\n"
            "d.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime); d.sync()\n");
        run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, _env, 10000);
    }
    // A set property prints as a line ending in = "dark". A missing one prints a different text,
    // so the endsWith checks simply keep polling.
    QString themeVariant(const QString &window) {
        return tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_GTK_THEME_VARIANT")});
    }
    // Asks the window to close, as a window manager's close button does.
    void closeWindow(const QString &window) {
        // The message only requests the close: the program shuts down by itself and returns an
        // exit code, which killing it would prevent. The id is decimal, as xdotool prints it,
        // hence int() without a base.
        const QString script = QStringLiteral(
            "import sys\n"
            "from Xlib import X, display, protocol\n"
            "d = display.Display()\n"
            "w = d.create_resource_object('window', int(sys.argv[1]))\n"
            "p = d.intern_atom('WM_PROTOCOLS'); c = d.intern_atom('WM_DELETE_WINDOW')\n"
            "e = protocol.event.ClientMessage(window=w, client_type=p, data=(32, [c, X.CurrentTime, 0, 0, 0]))\n"
            "w.send_event(e); d.flush()\n");
        run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, window}, _env, 10000);
    }

    // Members are destroyed in reverse order: the portal goes before its connection, the
    // connection before the bus, and the X server last.
    PrivateXServer _x;
    PrivateSessionBus _bus;
    QDBusConnection _service{QString()};
    StandInPortal _portal;
    QTemporaryDir _config;
    QProcessEnvironment _env;
};

TEST_F(HostProgramOnX11, OpensTheWindowFollowsTheColourSchemeAndEndsWithZeroOnClose) {
    // Set before the program starts, so that its first reading of the portal already finds 1,
    // prefer dark.
    _portal.colorScheme = QVariant::fromValue(uint(1));
    QProcess app;
    app.setProcessEnvironment(_env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program(), {QStringLiteral("Kanal"), QStringLiteral("zwei Wörter")});
    ASSERT_TRUE(app.waitForStarted(5000));

    // Filled inside the polling condition below. Polling also stops when the program has ended, so
    // an early crash is reported at once instead of after the full 150 seconds.
    QString window;
    // Generous: on a loaded machine the sanitizer build takes a while to draw its first frame.
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleWindow()).isEmpty() || app.state() == QProcess::NotRunning; },
                          150000) &&
                !window.isEmpty())
        << "no window appeared; the program " << (app.state() == QProcess::NotRunning ? "ended" : "still runs");
    const QString geometry = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    EXPECT_TRUE(geometry.contains(QStringLiteral("Position: 10,10"))) << geometry.toStdString();
    EXPECT_TRUE(geometry.contains(QStringLiteral("Geometry: 1280x720"))) << geometry.toStdString();
    // The theme reaches the window through an asynchronous portal answer, so it may be set after
    // the window shows.
    EXPECT_TRUE(waitUntil([&] { return themeVariant(window).endsWith(QStringLiteral("= \"dark\"")); }, 10000))
        << themeVariant(window).toStdString();

    _portal.change(QStringLiteral("color-scheme"), QVariant::fromValue(uint(2)));
    EXPECT_TRUE(waitUntil([&] { return themeVariant(window).endsWith(QStringLiteral("= \"light\"")); }, 10000))
        << themeVariant(window).toStdString();
    _portal.change(QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));
    EXPECT_TRUE(waitUntil([&] { return themeVariant(window).endsWith(QStringLiteral("= \"dark\"")); }, 10000));

    closeWindow(window);
    // exitStatus() and exitCode() mean something only after the process has ended, so the test
    // stops here if it has not.
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30000)) << "the program did not end";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// At a scale factor of 2 the hidden first frame is painted before the window has a backing store
// of its platform; the window still opens and the program ends normally.
TEST_F(HostProgramOnX11, OpensTheWindowAtAScaleFactorOfTwo) {
    // Must precede setProcessEnvironment, which copies _env. The fixture is built anew for each
    // test, so the factor does not reach the others.
    _env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    QProcess app;
    app.setProcessEnvironment(_env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleWindow()).isEmpty() || app.state() == QProcess::NotRunning; },
                          150000) &&
                !window.isEmpty())
        << "no window appeared; the program " << (app.state() == QProcess::NotRunning ? "ended" : "still runs");
    closeWindow(window);
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30000)) << "the program did not end";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(HostProgramOnX11, ASecondStartBringsTheRunningWindowForwardAndEndsWithZero) {
    QProcess app;
    app.setProcessEnvironment(_env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleWindow()).isEmpty() || app.state() == QProcess::NotRunning; },
                          150000) &&
                !window.isEmpty())
        << "no window appeared";
    // The window may hold the focus from its opening. Unless it loses it first, finding it focused
    // later would prove nothing about the second start.
    focusElsewhere();
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() != window; }, 10000));

    const Finished second = run(program(), {QStringLiteral("Kanal")}, _env, 60000);
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == window; }, 10000)) << focusedWindow().toStdString();
    // Same id and no second entry: the existing window came forward, and no new one was opened or
    // swapped in.
    EXPECT_EQ(visibleWindows(), QStringList{window});
    EXPECT_EQ(app.state(), QProcess::Running);

    closeWindow(window);
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30000)) << "the program did not end";
    EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace
}  // namespace tamsel::host
