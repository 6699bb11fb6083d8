/*
 * Opens and closes full-window pages by animating a still picture of the page. push() and pop()
 * take the picture, hide the real page and start the ticker; onFrame() turns elapsed time into
 * _progress, and paintEvent() hands picture and progress to the route's paint function. On the
 * last frame the real page takes the picture's place, or finishClose() removes it and runs its
 * callback. The back of _entries is the page being animated, and its closing flag gives the
 * direction.
 */
#include "ui/page_stack.h"

#include "ui/accessibility.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/layer_cover.h"
#include "ui/per_window.h"

#include <QKeyEvent>
#include <QPainter>

namespace tamsel {

FancyFrame fancyFrameAt(double p) {
    const double c = easeOutCubic(p);
    // Where the curve gives 0.875, the offset is 0.06 * 0.125 = 0.0075, which is 6 px on a page
    // 800 px high.
    return FancyFrame{c, 0.06 * (1 - c)};
}

Route fancyRoute(QWidget *page) {
    Route route;
    route.page = page;
    route.openDuration = std::chrono::milliseconds(380);
    route.closeDuration = std::chrono::milliseconds(280);
    route.paint = [](QPainter &p, const QPixmap &picture, const QRect &rect, double progress) {
        const FancyFrame f = fancyFrameAt(progress);
        p.setOpacity(f.opacity);
        p.drawPixmap(QPointF(rect.left(), rect.top() + f.offsetFraction * rect.height()), picture);
    };
    return route;
}

PageStack *PageStack::of(QWidget *w) { return perWindow<PageStack>(w); }

PageStack::PageStack(QWidget *window) : QWidget(window), _cover(new LayerCover(this)) {
    // Not a Tab stop itself: Escape reaches it from the page's controls.
    setFocusPolicy(Qt::ClickFocus);
    window->installEventFilter(this);
    _ticker = new FrameTicker(
        this, [this](std::chrono::milliseconds e) { onFrame(e); }, 60);
    hide();
}

bool PageStack::isAnimating() const { return _animating; }

void PageStack::push(Route route, std::function<void(QVariant)> onClosed) {
    if (!route.page) return;
    QWidget *page = route.page;
    page->setParent(this);
    setGeometry(parentWidget()->rect());
    page->setGeometry(rect());
    show();
    raise();
    // Take the picture of the laid-out page, then keep it hidden until the transition ends.
    page->show();
    _picture = page->grab();
    page->hide();
    _entries.push_back(Entry{std::move(route), std::move(onClosed), {}, false});
    _progress = 0;
    _animating = true;
    _ticker->start();
    update();
}

bool PageStack::pop(QVariant result) {
    // A page that is already closing is refused, so a second Escape cannot restart its transition
    // or replace its result.
    if (_entries.empty() || _entries.back().closing) return false;
    Entry &top = _entries.back();
    top.result = std::move(result);
    top.closing = true;
    // The window shows again behind the last page as it goes.
    if (_entries.size() == 1) _cover->uncover();
    _picture = top.route.page->grab();
    top.route.page->hide();
    // A pop during the opening also starts from 1, as if the page were fully in place.
    _progress = 1;
    _animating = true;
    _ticker->start();
    update();
    return true;
}

bool PageStack::popPage(QWidget *w, QVariant result) {
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(p->parentWidget())) {
            // Only the top page can be closed this way; a widget on a page beneath it gets false.
            if (stack->top() == p) return stack->pop(std::move(result));
            return false;
        }
    }
    return false;
}

void PageStack::onFrame(std::chrono::milliseconds elapsed) {
    if (_entries.empty()) {
        _ticker->stop();
        return;
    }
    Entry &top = _entries.back();
    const auto duration = top.closing ? top.route.closeDuration : top.route.openDuration;
    // A duration of zero ends on the first frame. When closing in 280 ms, an elapsed 70 ms gives t
    // = 0.25 and progress 0.75.
    const double t = duration.count() > 0 ? std::min(1.0, elapsed.count() / double(duration.count())) : 1.0;
    _progress = top.closing ? 1 - t : t;
    update();
    if (t < 1) return;
    _ticker->stop();
    _animating = false;
    _picture = QPixmap();
    if (top.closing) {
        finishClose();
    } else {
        top.route.page->show();
        // The window's content is hidden only now, as it shows behind the page during the
        // transition. setFocus() comes after this, because hiding the focused widget makes Qt move
        // the focus elsewhere.
        _cover->cover();
        top.route.page->setFocus();
        if (!top.route.page->accessibleName().isEmpty()) announce(this, top.route.page->accessibleName());
    }
}

void PageStack::finishClose() {
    // The entry leaves the stack before its callback runs, so the callback sees the new depth and
    // may push another page. deleteLater() keeps the page alive until control returns to the event
    // loop.
    Entry entry = std::move(_entries.back());
    _entries.pop_back();
    entry.route.page->deleteLater();
    if (_entries.empty()) {
        hide();
    } else {
        _entries.back().route.page->show();
    }
    if (entry.onClosed) entry.onClosed(entry.result);
}

void PageStack::paintEvent(QPaintEvent *) {
    if (!_animating || _entries.empty() || _picture.isNull()) return;
    QPainter p(this);
    const Entry &top = _entries.back();
    if (top.route.paint) top.route.paint(p, _picture, rect(), _progress);
}

void PageStack::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && !_entries.empty()) {
        // Escape is consumed even when pop() refuses because the page is already closing.
        pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PageStack::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Pages under the top one are resized too, so they fit when finishClose() shows them.
        for (auto &e : _entries) e.route.page->setGeometry(rect());
    }
    return false;
}

}  // namespace tamsel
