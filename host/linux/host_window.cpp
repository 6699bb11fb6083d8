#include "linux/host_window.h"

#include "ui/keyboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <iostream>
#include <utility>

namespace tamsel::host {

namespace {
int liveWindows = 0;

// Watches a native window for its first exposure. The call it posts runs after Qt has painted and
// flushed the exposed frame, which it does while it handles the event.
class FirstExposure final : public QObject {
public:
    FirstExposure(QWindow *window, std::function<void()> then) : QObject(window), _then(std::move(then)) {
        if (window->isExposed())
            post();
        else
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            post();
        }
        return false;
    }

private:
    void post() {
        QTimer::singleShot(0, this, [this] {
            deleteLater();
            std::exchange(_then, nullptr)();
        });
    }

    std::function<void()> _then;
};
}  // namespace

class HostWindow::TopLevel : public QWidget {
public:
    explicit TopLevel(HostWindow *owner) : _owner(owner) {}
    void release() { _owner = nullptr; }

protected:
    bool event(QEvent *e) override {
        if (_owner && _owner->routeMessage(e)) return true;
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Close && e->isAccepted() && _owner) _owner->_destroyed();
        return handled;
    }

private:
    HostWindow *_owner;
};

HostWindow::HostWindow() { ++liveWindows; }

HostWindow::~HostWindow() {
    --liveWindows;
    tearDown();
}

int HostWindow::liveWindowCount() { return liveWindows; }

bool HostWindow::openWindow(const QString &title, QPoint origin, QSize size) {
    tearDown();
    auto *top = new TopLevel(this);
    top->setAttribute(Qt::WA_DeleteOnClose, false);
    top->setWindowTitle(title);
    top->move(origin);
    top->resize(size);
    top->winId();  // the native window, still hidden
    if (!top->windowHandle()) {
        top->release();
        delete top;
        return false;
    }
    _window = top;
    return afterCreate();
}

bool HostWindow::showOnScreen() {
    if (!_window) return false;
    _window->showNormal();
    return true;
}

void HostWindow::whenOnScreen(std::function<void()> then) {
    if (_window && _window->windowHandle()) new FirstExposure(_window->windowHandle(), std::move(then));
}

void HostWindow::attachContent(QWidget *child) {
    _content = child;
    if (!_window || !child) return;
    child->setParent(_window);
    child->setGeometry(clientArea());
    child->show();
    _focusContent(Qt::OtherFocusReason);
}

// The content is a container, not a control: the focus goes back to the control that had it last
// (in the content, or in a sheet the app laid over it), or else to the content's first one, so
// that activating the window neither loses the listener's place nor leaves the focus on something
// a screen reader cannot name.
void HostWindow::_focusContent(Qt::FocusReason reason) {
    if (!_content) return;
    QWidget *had = _window ? _window->focusWidget() : nullptr;
    if (had && had != _content && had->isVisibleTo(_window))
        had->setFocus(reason);
    else
        focusFirstControlIn(_content, reason);
}

QRect HostWindow::clientArea() const { return _window ? _window->rect() : QRect(); }

bool HostWindow::routeMessage(QEvent *event) {
    switch (event->type()) {
        case QEvent::Resize:
            if (_content && _window) _content->setGeometry(clientArea());
            return false;
        case QEvent::WindowActivate:
            _focusContent(Qt::ActiveWindowFocusReason);
            return false;
        default:
            return false;
    }
}

void HostWindow::_destroyed() {
    tearDown();
    if (_quitWhenClosed) QCoreApplication::exit(0);
}

void HostWindow::tearDown() {
    beforeDestroy();
    if (_window) {
        auto *top = static_cast<TopLevel *>(_window.data());
        top->release();
        _window = nullptr;
        top->hide();
        top->deleteLater();
    }
}

EngineWindow::EngineWindow(EngineApi api, Project project) : _hosting(api, std::move(project)) {}

EngineWindow::~EngineWindow() { tearDown(); }

bool EngineWindow::afterCreate() {
    if (!HostWindow::afterCreate()) return false;
    const QRect client = clientArea();
    const qreal ratio = window()->devicePixelRatioF();
    EngineHosting::Window host;
    host.attachContent = [this](TamselNativeWindow content) { attachContent(static_cast<QWidget *>(content)); };
    host.showOnScreen = [this] { showOnScreen(); };
    return _hosting.start(qRound(client.width() * ratio), qRound(client.height() * ratio), std::move(host), std::cerr);
}

bool EngineWindow::routeMessage(QEvent *event) {
    intptr_t result = 0;
    if (_hosting.offerMessage(window(), static_cast<uint32_t>(event->type()), reinterpret_cast<uintptr_t>(event), 0,
                              &result))
        return true;
    if (event->type() == QEvent::ApplicationFontChange) _hosting.reloadSystemFonts();
    return HostWindow::routeMessage(event);
}

void EngineWindow::beforeDestroy() {
    _hosting.destroy();
    HostWindow::beforeDestroy();
}

}  // namespace tamsel::host
