#include "ui/frame_clock.h"

#include "ui/per_window.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace tamsel {

FrameClock *FrameClock::of(QWidget *w) { return perWindow<FrameClock>(w); }

FrameClock::FrameClock(QWidget *window) : QObject(window), _window(window) {
    _window->installEventFilter(this);
    watchWindowHandle();
}

void FrameClock::watchWindowHandle() {
    QWindow *handle = _window->windowHandle();
    if (!handle || handle == _handle) return;
    _handle = handle;
    handle->installEventFilter(this);  // Expose events: mapped, unmapped, minimised
    connect(handle, &QWindow::visibilityChanged, this, [this] { update(); });
}

bool FrameClock::windowCanBeSeen() const {
    if (!_window->isVisible() || (_window->windowState() & Qt::WindowMinimized)) return false;
    if (_handle && (!_handle->isExposed() || _handle->visibility() == QWindow::Minimized ||
                    _handle->visibility() == QWindow::Hidden))
        return false;
    return true;
}

bool FrameClock::isRunning() const { return _timer.isActive(); }

int FrameClock::intervalMs() const {
    int fastest = 1;
    for (auto *t : _tickers) fastest = std::max(fastest, t->maxFps());
    return std::max(1000 / fastest, 1);
}

bool FrameClock::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::Expose:
        case QEvent::WinIdChange:
            if (watched == _window) watchWindowHandle();
            // Decide after Qt has applied the change (visibility and exposure flip after the event).
            QTimer::singleShot(0, this, [this] { update(); });
            break;
        default:
            break;
    }
    return false;
}

void FrameClock::attach(FrameTicker *ticker) {
    if (std::find(_tickers.begin(), _tickers.end(), ticker) == _tickers.end()) _tickers.push_back(ticker);
    update();
}

void FrameClock::detach(FrameTicker *ticker) {
    std::erase(_tickers, ticker);
    update();
}

void FrameClock::update() {
    const bool run = !_tickers.empty() && windowCanBeSeen();
    if (!run) {
        _timer.cancel();
        return;
    }
    const int interval = intervalMs();
    if (_timer.isActive() && _interval == interval) return;
    _interval = interval;
    _timer = timingOf(_window).scheduler->periodic(Millis(interval), [this] { tick(); });
}

void FrameClock::tick() {
    if (!windowCanBeSeen()) {
        _timer.cancel();
        return;
    }
    // A ticker's callback may start or stop tickers; work on a copy and skip detached ones. The
    // shallowest owners go first: see framedAncestorOf.
    const auto depth = [](const QWidget *w) {
        int d = 0;
        for (; w; w = w->parentWidget()) ++d;
        return d;
    };
    std::vector<std::pair<int, FrameTicker *>> round;
    round.reserve(_tickers.size());
    for (auto *t : _tickers) round.emplace_back(depth(t->_owner), t);
    std::stable_sort(round.begin(), round.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    _ticking = true;
    _framed.clear();
    for (const auto &[d, t] : round) {
        if (std::find(_tickers.begin(), _tickers.end(), t) == _tickers.end()) continue;
        if (t->deliver()) _framed.emplace_back(t->_owner);
    }
    _ticking = false;
    _framed.clear();
}

bool FrameClock::framedAncestorOf(const QWidget *w) const {
    if (!_ticking) return false;
    return std::any_of(_framed.begin(), _framed.end(),
                       [w](const QPointer<QWidget> &owner) { return owner && owner->isAncestorOf(w); });
}

FrameTicker::FrameTicker(QWidget *owner, std::function<void(Millis)> onFrame, int maxFps)
    : QObject(owner), _owner(owner), _onFrame(std::move(onFrame)), _maxFps(std::max(1, maxFps)) {
    owner->installEventFilter(this);
}

FrameTicker::~FrameTicker() {
    if (_clock) _clock->detach(this);
}

void FrameTicker::start() {
    _started = true;
    _time = timingOf(_owner).clock;
    _startedAt = _time->monotonic();
    _lastFrameMs = -1;
    reattach();
}

void FrameTicker::stop() {
    _started = false;
    reattach();
}

FrameTicker::Millis FrameTicker::elapsed() const { return _time ? _time->monotonic() - _startedAt : Millis(0); }

void FrameTicker::reattach() {
    FrameClock *wanted = (_started && _owner->isVisible()) ? FrameClock::of(_owner) : nullptr;
    if (wanted == _clock) {
        if (_clock) _clock->update();
        return;
    }
    if (_clock) _clock->detach(this);
    _clock = wanted;
    if (_clock) _clock->attach(this);
}

bool FrameTicker::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _owner) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                reattach();
                break;
            default:
                break;
        }
    }
    return false;
}

bool FrameTicker::deliver() {
    const qint64 now = elapsed().count();
    // Allow a little jitter so a 60 Hz timer serves a 30 fps ticker every second tick.
    const qint64 minGap = 1000 / _maxFps - 3;
    if (_lastFrameMs >= 0 && now - _lastFrameMs < minGap) return false;
    // Nothing of the owner can be seen (scrolled out of its view, or an opaque sheet or page lies
    // over it): no frame, so nothing is painted for it; the time runs on, and the next frame after
    // it comes back into view shows the animation where it is by then.
    if (_owner->visibleRegion().isEmpty()) return false;
    _lastFrameMs = now;
    if (_onFrame) _onFrame(Millis(now));
    return true;
}

}  // namespace tamsel
