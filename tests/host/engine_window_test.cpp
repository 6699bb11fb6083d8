// The Linux host window running the Qt engine, with the engine seam recorded: the order of
// start-up, the window hidden until the first frame, content sizing and focus, font changes, and
// the teardown. The app's root is replaced by a plain widget.
#include "linux/host_window.h"
#include "linux/program.h"
#include "linux/qt_engine.h"

#include "async_wait.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <sstream>

namespace tamsel::host {
namespace {

using testing::waitUntil;

// The recorders below capture nothing, so what they write to sits at namespace scope. SetUp()
// empties this list for each test; engineArguments is replaced whenever an engine is created.
std::vector<std::string> calls;
std::vector<std::string> engineArguments;
// Read when engineCreate is called, not when the table is made, so a test can still change it
// after handing the table over.
bool failEngine = false;

// Returns a copy of the linked engine's table in which the replaced entries note their name and
// then forward to the real one, so the tests run a working engine. The untouched table is static
// because lambdas without captures can still reach it. The audio output is the exception: it is
// noted but not registered.
EngineApi recordingEngine() {
    EngineApi api = linkedEngine();
    static EngineApi real = linkedEngine();
    api.engineCreate = [](const TamselEngineProject *p) -> TamselEngineRef {
        calls.push_back("engineCreate");
        // Copied into strings while the project is at hand, so the later comparison does not
        // depend on its pointers.
        engineArguments.assign(p->arguments, p->arguments + p->argument_count);
        return failEngine ? nullptr : real.engineCreate(p);
    };
    api.engineGetMessenger = [](TamselEngineRef e) {
        calls.push_back("engineGetMessenger");
        return real.engineGetMessenger(e);
    };
    api.controllerCreate = [](int w, int h, TamselEngineRef e) {
        calls.push_back("controllerCreate " + std::to_string(w) + "x" + std::to_string(h));
        return real.controllerCreate(w, h, e);
    };
    api.engineGetRegistrar = [](TamselEngineRef e, const char *name) {
        calls.push_back(std::string("engineGetRegistrar ") + name);
        return real.engineGetRegistrar(e, name);
    };
    // A null registrar is noted under another text, so the comparison of the call order fails on
    // it.
    api.audioOutputRegister = [](TamselRegistrarRef r) { calls.push_back(r ? "audioOutputRegister" : "no registrar"); };
    api.viewGetNativeWindow = [](TamselViewRef v) {
        calls.push_back("viewGetNativeWindow");
        return real.viewGetNativeWindow(v);
    };
    api.engineSetNextFrameCallback = [](TamselEngineRef e, TamselNextFrameCallback cb, void *ctx) {
        calls.push_back("engineSetNextFrameCallback");
        real.engineSetNextFrameCallback(e, cb, ctx);
    };
    api.controllerForceRedraw = [](TamselViewControllerRef c) {
        calls.push_back("controllerForceRedraw");
        real.controllerForceRedraw(c);
    };
    api.engineReloadSystemFonts = [](TamselEngineRef e) {
        calls.push_back("engineReloadSystemFonts");
        real.engineReloadSystemFonts(e);
    };
    api.controllerDestroy = [](TamselViewControllerRef c) {
        calls.push_back("controllerDestroy");
        real.controllerDestroy(c);
    };
    return api;
}

class EngineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        failEngine = false;
        // Stands in for the app's root. Its place in the call list shows when the app is built,
        // and the strong focus policy makes it the first control that activation can find.
        setViewContentFactory([this] {
            calls.push_back("app root built");
            auto *root = new QWidget;
            root->setObjectName(QStringLiteral("appRoot"));
            root->setFocusPolicy(Qt::StrongFocus);
            _root = root;
            return root;
        });
    }
    // The factory captures the fixture, so it must be taken out before the fixture is destroyed.
    void TearDown() override { setViewContentFactory({}); }
    Project project(std::vector<std::string> args = {}) { return projectFromDataFolder('/', std::move(args)); }

    // Does not own the widget; it turns null by itself when the view deletes its content.
    QPointer<QWidget> _root;
};

TEST_F(EngineWindowTest, StartsTheEngineInOrderAndShowsTheWindowOnlyAfterTheFirstFrame) {
    EngineWindow window(recordingEngine(), project({"Kanal", "zwei Wörter"}));
    ASSERT_TRUE(window.openWindow(QStringLiteral("tamsel_fm"), {kOriginX, kOriginY}, {kWidth, kHeight}));
    EXPECT_FALSE(window.window()->isVisible()) << "no frame has been drawn yet";
    // The whole list is compared, so an extra, missing or repeated call fails as well. "app root
    // built" must not be in it yet: openWindow() has returned, but the first frame has not been
    // handled.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"engineCreate", "engineGetMessenger", "controllerCreate 1280x720",
                                        "engineGetRegistrar TamselAudioOutput", "audioOutputRegister",
                                        "viewGetNativeWindow", "engineSetNextFrameCallback", "controllerForceRedraw"}));
    EXPECT_EQ(engineArguments, (std::vector<std::string>{"Kanal", "zwei Wörter"}));

    // Waiting turns the event loop, which lets the first frame through; only then may the window
    // appear.
    ASSERT_TRUE(waitUntil([&] { return window.window()->isVisible(); }, 5000));
    EXPECT_EQ(calls.back(), "app root built") << "the app runs from the first frame, after the audio output";
    EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("tamsel_fm"));
    EXPECT_EQ(window.window()->size(), QSize(1280, 720));
    EXPECT_EQ(window.window()->pos(), QPoint(10, 10));
    EXPECT_FALSE(window.window()->isMinimized() || window.window()->isMaximized());
    ASSERT_TRUE(_root);
    EXPECT_EQ(window.content()->geometry(), QRect(0, 0, 1280, 720));
}

TEST_F(EngineWindowTest, ContentFillsTheWindowAfterAResizeAndAFontChangeReloadsFonts) {
    EngineWindow window(recordingEngine(), project());
    ASSERT_TRUE(window.openWindow(QStringLiteral("tamsel_fm"), {kOriginX, kOriginY}, {kWidth, kHeight}));
    ASSERT_TRUE(waitUntil([&] { return window.window()->isVisible(); }, 5000));
    window.window()->resize(900, 600);
    // Checked without turning the event loop: the content has to follow within the resize itself.
    EXPECT_EQ(window.content()->geometry(), QRect(0, 0, 900, 600));
    EXPECT_EQ(_root->size(), QSize(900, 600));

    // Activation hands the focus to the content, which is a container and never a stop itself: to
    // its first control, or back to the control the listener was on, a sheet over it included.
    EXPECT_EQ(window.content()->focusPolicy(), Qt::NoFocus);
    // A child added to a window that is already visible stays hidden until it is shown, and a
    // hidden widget does not take the focus.
    const auto control = [](QWidget *parent) {
        auto *w = new QWidget(parent);
        w->setFocusPolicy(Qt::StrongFocus);
        w->show();
        return w;
    };
    // One control lies inside the content and the other directly on the window, as a sheet over
    // the content does; the focus must return to either.
    QWidget *later = control(_root);
    QWidget *sheet = control(window.window());
    // Sent by hand, so the result does not hang on whether the desktop really activates the test's
    // window.
    QEvent activate(QEvent::WindowActivate);
    // Tries to put the focus on the container itself, the state from which activation has to find
    // the first control.
    window.content()->setFocus();
    QApplication::sendEvent(window.window(), &activate);
    // Asks the window for its own focus widget, which it remembers even while it is not the active
    // window.
    EXPECT_EQ(window.window()->focusWidget(), _root.data()) << "the content's first control";
    for (QWidget *listenerWasOn : {later, sheet}) {
        listenerWasOn->setFocus();
        QApplication::sendEvent(window.window(), &activate);
        EXPECT_EQ(window.window()->focusWidget(), listenerWasOn);
    }

    // Drops the start-up calls, so that the list below holds just what the font change caused.
    calls.clear();
    QEvent fonts(QEvent::ApplicationFontChange);
    QApplication::sendEvent(window.window(), &fonts);
    EXPECT_EQ(calls, std::vector<std::string>{"engineReloadSystemFonts"});
}

TEST_F(EngineWindowTest, ClosingDestroysTheViewControllerOnce) {
    auto window = std::make_unique<EngineWindow>(recordingEngine(), project());
    ASSERT_TRUE(window->openWindow(QStringLiteral("tamsel_fm"), {kOriginX, kOriginY}, {kWidth, kHeight}));
    ASSERT_TRUE(waitUntil([&] { return window->window()->isVisible(); }, 5000));
    // Watches the view without owning it, to see that closing deletes it.
    QPointer<QWidget> view = window->content();
    calls.clear();
    window->window()->close();
    EXPECT_EQ(calls, std::vector<std::string>{"controllerDestroy"});
    EXPECT_FALSE(view) << "the view goes with its controller";
    EXPECT_EQ(window->window(), nullptr);
    // The window was already closed, so destroying the object must not destroy the controller a
    // second time; the list still holds one entry.
    window.reset();
    EXPECT_EQ(calls, std::vector<std::string>{"controllerDestroy"});
    EXPECT_EQ(HostWindow::liveWindowCount(), 0);
}

// Work put off until the window is on screen (starting GStreamer) runs once, after the frame was
// painted for the screen; an off-screen frame does not count.
TEST_F(EngineWindowTest, WorkForWhenTheWindowIsOnScreenRunsOnceAfterItsFirstFramePainted) {
    // Counts only paints that happen while the widget is visible. grab() also runs paintEvent, but
    // on a hidden widget it adds 0.
    class Content : public QWidget {
    public:
        int paintedShown = 0;

    protected:
        void paintEvent(QPaintEvent *) override { paintedShown += isVisible(); }
    };
    HostWindow window;
    ASSERT_TRUE(window.openWindow(QStringLiteral("tamsel_fm"), {kOriginX, kOriginY}, {kWidth, kHeight}));
    auto *content = new Content;
    window.attachContent(content);
    int runs = 0;
    // Minus one means that the work has not run; 0 would mean that it ran before any visible
    // paint.
    int paintedAtRun = -1;
    window.whenOnScreen([&] {
        ++runs;
        paintedAtRun = content->paintedShown;
    });

    (void)window.window()->grab();
    // Gives work that was queued too early the chance to run, so the zero below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "hidden, drawn off screen only";

    window.showOnScreen();
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }, 5000));
    EXPECT_GE(paintedAtRun, 1) << "ran before the frame on screen";

    // Hiding and showing leads to a second showing of the window, which must not run the finished
    // work again.
    window.window()->hide();
    window.showOnScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "once only";

    window.whenOnScreen([&] { ++runs; });
    EXPECT_TRUE(waitUntil([&] { return runs == 2; }, 5000)) << "already on screen: runs soon";

    HostWindow closed;
    ASSERT_TRUE(closed.openWindow(QStringLiteral("tamsel_fm"), {kOriginX, kOriginY}, {kWidth, kHeight}));
    closed.whenOnScreen([&] { ++runs; });
    // Torn down without ever being shown; had the work stayed queued, runs would reach 3.
    closed.tearDown();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2) << "a window torn down first never runs it";
}

TEST_F(EngineWindowTest, AnEngineThatCannotStartFailsTheWindowWithTheMessage) {
    failEngine = true;
    EngineHosting hosting(recordingEngine(), project());
    std::ostringstream errors;
    // The first callback would note that a view was attached. It must not turn up in the list,
    // which has to end at the failed engineCreate.
    EngineHosting::Window host{[](TamselNativeWindow) { calls.push_back("attached"); }, [] {}};
    EXPECT_FALSE(hosting.start(1280, 720, host, errors));
    EXPECT_EQ(errors.str(), "Failed to create view controller.\n");
    EXPECT_EQ(calls, std::vector<std::string>{"engineCreate"}) << "nothing else is attempted";

    // The flag is down while the window object is built and up before it opens, so the failure is
    // met by openWindow(), which has to report it as false.
    failEngine = false;
    EngineWindow window(recordingEngine(), project());
    failEngine = true;
    EXPECT_FALSE(window.openWindow(QStringLiteral("tamsel_fm"), {kOriginX, kOriginY}, {kWidth, kHeight}));
}

TEST(HostArguments, AreUtf8TextsWithoutTheProgramPath) {
    struct Case {
        const char *why;
        std::vector<std::string> argv;
        std::vector<std::string> expected;
    };
    // The first entry is the program path and is dropped. An invalid argument is emptied as a
    // whole, not cut at the bad byte: "ab" followed by a broken sequence gives "" and not "ab".
    // Emptying instead of removing keeps the positions, so "b" in the fifth case is still the
    // third argument.
    const std::vector<Case> cases = {
        {"no arguments", {"tamsel_fm"}, {}},
        {"a word and a text with a blank", {"/usr/bin/tamsel_fm", "Kanal", "zwei Wörter"}, {"Kanal", "zwei Wörter"}},
        {"empty arguments keep their place", {"tamsel_fm", "", "x", ""}, {"", "x", ""}},
        {"non-ASCII of every length", {"tamsel_fm", "Grüße", "€", "🎵"}, {"Grüße", "€", "🎵"}},
        {"invalid UTF-8 becomes empty in its place", {"tamsel_fm", "a", "\xff\xfe", "b"}, {"a", "", "b"}},
        {"a lone surrogate encoded as UTF-8 is invalid", {"tamsel_fm", "\xed\xa0\x80"}, {""}},
        {"an overlong encoding is invalid", {"tamsel_fm", "\xc0\xaf"}, {""}},
        {"a cut sequence is invalid", {"tamsel_fm", "ab\xe2\x82"}, {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<char *> argv;
        // The cast only matches the parameter type of main's argument list; the strings stay owned
        // by the case. No null pointer is added at the end, so the count alone says where the list
        // stops.
        for (const auto &a : c.argv) argv.push_back(const_cast<char *>(a.c_str()));
        EXPECT_EQ(collectArguments(static_cast<int>(argv.size()), argv.data()), c.expected);
    }
}

}  // namespace
}  // namespace tamsel::host
