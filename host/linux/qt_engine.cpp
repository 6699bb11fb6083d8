/*
 * Puts the engine's C interface on Qt widgets. A caller creates an engine, hands it to a view
 * controller, which owns it from then on beside a plain container widget, and then asks for
 * redraws. A redraw runs later from the event loop: the first one builds the app's root into the
 * container, and each one paints and then fires the next-frame callback, if one is set. The
 * references handed out point into the state structs below, so they end with the engine or
 * controller that holds them.
 */
#include "linux/qt_engine.h"

#include "app/tamsel_fm_app.h"
#include "platform/method_channel.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Holds no data: messengerChannel only tests the pointer for null, so the channel it finds does
// not depend on the engine.
struct TamselMessengerState {};

struct TamselRegistrarState {
    TamselMessengerState *messenger;
    std::string name;
};

struct TamselEngineState {
    std::vector<std::string> arguments;
    TamselMessengerState messenger;
    std::map<std::string, std::unique_ptr<TamselRegistrarState>> registrars;
    TamselNextFrameCallback nextFrame = nullptr;
    void *nextFrameContext = nullptr;
};

struct TamselViewState {
    // Turns null when something else deletes the widget, such as a parent it was placed in; the
    // functions below test it for that.
    QPointer<QWidget> widget;
};

struct TamselViewControllerState {
    std::unique_ptr<TamselEngineState> engine;
    TamselViewState view;
    bool running = false;
};

namespace tamsel::host {

namespace {
std::function<QWidget *()> &contentFactory() {
    static std::function<QWidget *()> factory;
    return factory;
}

// The app runs in the view from its first frame on.
void runAppIn(TamselViewControllerState *c) {
    if (c->running || !c->view.widget) return;
    // Set before the content is built, so a draw that happens during the build does not add a
    // second root.
    c->running = true;
    auto &factory = contentFactory();
    QWidget *root = factory ? factory() : new TamselFMApp(programServices());
    c->view.widget->layout()->addWidget(root);
}

void drawFrame(TamselViewControllerState *c) {
    QWidget *view = c->view.widget;
    if (!view) return;
    runAppIn(c);
    view->ensurePolished();
    view->layout()->activate();
    // repaint() paints at once, where update() would only queue it, so the callback below runs
    // after the frame is painted.
    if (view->isVisible())
        view->repaint();
    else
        (void)view->grab();  // hidden: the frame is rendered off screen
    auto *engine = c->engine.get();
    // Cleared before the call, so the callback fires once and may set a new one for the following
    // frame.
    if (auto callback = std::exchange(engine->nextFrame, nullptr)) callback(engine->nextFrameContext);
}
}  // namespace

void setViewContentFactory(std::function<QWidget *()> factory) { contentFactory() = std::move(factory); }

MethodChannel *messengerChannel(TamselMessengerRef messenger, const QString &name) {
    if (!messenger) return nullptr;
    return name == QLatin1String(kPermissionsChannelName) ? &permissionsChannel() : nullptr;
}

TamselMessengerRef registrarMessenger(TamselRegistrarRef registrar) {
    return registrar ? registrar->messenger : nullptr;
}

}  // namespace tamsel::host

extern "C" {

TamselEngineRef TamselEngineCreate(const TamselEngineProject *project) {
    if (!project || !qApp) return nullptr;
    auto *engine = new TamselEngineState;
    for (int i = 0; i < project->argument_count; ++i) engine->arguments.emplace_back(project->arguments[i]);
    return engine;
}

bool TamselEngineDestroy(TamselEngineRef engine) {
    delete engine;
    return true;
}

TamselMessengerRef TamselEngineGetMessenger(TamselEngineRef engine) { return engine ? &engine->messenger : nullptr; }

TamselRegistrarRef TamselEngineGetRegistrar(TamselEngineRef engine, const char *plugin_name) {
    if (!engine || !plugin_name) return nullptr;
    auto &slot = engine->registrars[plugin_name];
    if (!slot) slot = std::make_unique<TamselRegistrarState>(TamselRegistrarState{&engine->messenger, plugin_name});
    return slot.get();
}

void TamselEngineSetNextFrameCallback(TamselEngineRef engine, TamselNextFrameCallback callback, void *context) {
    if (!engine) return;
    engine->nextFrame = callback;
    engine->nextFrameContext = context;
}

void TamselEngineReloadSystemFonts(TamselEngineRef) {
    // Qt has already handed the new fonts to every widget; the app lays out and paints again.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        w->updateGeometry();
        w->update();
    }
}

TamselViewControllerRef TamselViewControllerCreate(int width, int height, TamselEngineRef engine) {
    if (!engine) return nullptr;
    auto controller = std::make_unique<TamselViewControllerState>();
    // Ownership passes here: the caller must not pass this engine to TamselEngineDestroy
    // afterwards.
    controller->engine.reset(engine);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("engineView"));
    // A container: the host hands the focus on to the app's controls, and Tab never stops on it.
    view->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The size arrives in physical pixels and Qt wants logical ones: 1280 x 720 at a ratio of 1.5
    // becomes 853 x 480.
    const qreal ratio = qApp->devicePixelRatio();
    view->resize(qRound(width / ratio), qRound(height / ratio));
    controller->view.widget = view;
    return controller.release();
}

void TamselViewControllerDestroy(TamselViewControllerRef controller) {
    if (!controller) return;
    // The view and its content go first, while the engine still exists. If the widget is already
    // gone, this deletes null, which does nothing.
    delete controller->view.widget.data();
    delete controller;
}

TamselEngineRef TamselViewControllerGetEngine(TamselViewControllerRef controller) {
    return controller ? controller->engine.get() : nullptr;
}

TamselViewRef TamselViewControllerGetView(TamselViewControllerRef controller) {
    return controller && controller->view.widget ? &controller->view : nullptr;
}

void TamselViewControllerForceRedraw(TamselViewControllerRef controller) {
    if (!controller || !controller->view.widget) return;
    // The widget is the timer's context, so deleting it drops the queued draw and the captured
    // controller is not used after its destruction.
    QTimer::singleShot(0, controller->view.widget, [controller] { tamsel::host::drawFrame(controller); });
}

bool TamselViewControllerHandleTopLevelMessage(TamselViewControllerRef, TamselNativeWindow, uint32_t, uintptr_t,
                                               intptr_t, intptr_t *) {
    return false;
}

TamselNativeWindow TamselViewGetNativeWindow(TamselViewRef view) { return view ? view->widget.data() : nullptr; }

unsigned TamselGetDpiForMonitor(TamselMonitor monitor) {
    auto *screen = static_cast<QScreen *>(monitor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // 96 is the DPI at scale 1: a ratio of 1.25 gives 120. Without any screen the answer is 96.
    return screen ? static_cast<unsigned>(qRound(96 * screen->devicePixelRatio())) : 96;
}

void TamselResyncOutputStreams(void) {}

}  // extern "C"
