#include "ui/controls/refresh_scroll_area.h"

#include "ui/controls/spinner.h"
#include "ui/controls/tappable.h"
#include "ui/glass_nav_bar.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace tamsel {

namespace {
constexpr qreal kDisc = 40;
constexpr qreal kMaxPull = 110;
constexpr int kFocusMargin = 12;  // room kept around a control scrolled into view
constexpr qreal kRestingY = 14;   // where the disc spins while refreshing
}  // namespace

RefreshScrollArea::RefreshScrollArea(std::shared_ptr<Scheduler> scheduler, QWidget *parent)
    : QScrollArea(parent), _scheduler(std::move(scheduler)) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    _indicator = new Spinner(kDisc, 2.5, QColor::fromRgba(palette::violet), this);
    _indicator->setBackdrop(QColor::fromRgba(palette::night));
    _indicator->hide();
    qApp->installEventFilter(this);
}

RefreshScrollArea::~RefreshScrollArea() { qApp->removeEventFilter(this); }

bool RefreshScrollArea::atTop() const { return verticalScrollBar()->value() <= verticalScrollBar()->minimum(); }

bool RefreshScrollArea::ownsWidget(QObject *object) const {
    auto *w = qobject_cast<QWidget *>(object);
    return w && (w == viewport() || viewport()->isAncestorOf(w));
}

void RefreshScrollArea::setPull(qreal pull) {
    _pull = std::clamp(pull, 0.0, kMaxPull);
    placeIndicator();
}

void RefreshScrollArea::placeIndicator() {
    if (_refreshing) {
        _indicator->move(static_cast<int>((width() - kDisc) / 2), static_cast<int>(kRestingY));
        _indicator->show();
        _indicator->raise();
        return;
    }
    if (_pull <= 0) {
        _indicator->hide();
        return;
    }
    // The disc slides down from above the top edge as the pull grows.
    _indicator->move(static_cast<int>((width() - kDisc) / 2), static_cast<int>(_pull - kDisc));
    _indicator->show();
    _indicator->raise();
}

void RefreshScrollArea::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    // The content keeps room for the scroll bar whether or not it is shown, so a scroll bar that
    // comes and goes never changes the layout (which could otherwise flip it back and forth).
    if (_onWidth) _onWidth(std::max(0, width() - kScrollBarWidth));
    placeIndicator();
}

int RefreshScrollArea::bottomCover() const {
    int cover = 0;
    const QRect area(viewport()->mapTo(window(), QPoint(0, 0)), viewport()->size());
    for (const GlassNavBar *bar : window()->findChildren<GlassNavBar *>()) {
        if (!bar->isVisible()) continue;
        const QRect barRect(bar->mapTo(window(), QPoint(0, 0)), bar->size());
        const QRect covered = area.intersected(barRect);
        if (!covered.isEmpty()) cover = std::max(cover, area.bottom() + 1 - covered.top());
    }
    return cover;
}

void RefreshScrollArea::scrollIntoView(QWidget *w) {
    if (!w || !widget() || !widget()->isAncestorOf(w)) return;
    const QRect r(w->mapTo(widget(), QPoint(0, 0)), w->size());
    QScrollBar *bar = verticalScrollBar();
    const int visibleHeight = viewport()->height() - bottomCover();
    const int top = bar->value();
    int target = top;
    if (r.bottom() + kFocusMargin > top + visibleHeight) target = r.bottom() + kFocusMargin - visibleHeight + 1;
    if (r.top() - kFocusMargin < target) target = r.top() - kFocusMargin;  // a tall widget shows its top
    bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
}

bool RefreshScrollArea::focusNextPrevChild(bool next) {
    // QScrollArea's own version scrolls the new focus into view with margins that ignore the
    // navigation bar; the focus-in watch below does it instead.
    return QWidget::focusNextPrevChild(next);
}

bool RefreshScrollArea::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    if (type == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A click scrolls nothing (the release must land where the press did), nor does the window
        // getting focus back.
        const bool byKeyboard =
            reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (byKeyboard && ownsWidget(watched)) scrollIntoView(static_cast<QWidget *>(watched));
        return QScrollArea::eventFilter(watched, event);
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QScrollArea::eventFilter(watched, event);
    if (!ownsWidget(watched)) return QScrollArea::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const qreal y = mouse->globalPosition().y();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton) {
            _pressed = true;
            _dragPulling = false;
            _pressY = y;
            _pressAt = mouse->globalPosition();
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (!_pressed || !(mouse->buttons() & Qt::LeftButton)) return false;
        const qreal dy = y - _pressY;
        const qreal dragStart = QApplication::startDragDistance();
        if (!_dragPulling && dy > dragStart && atTop() && !_refreshing) {
            _dragPulling = true;
            // The pull takes the drag over: the control under the press is let go without a tap.
            QWidget *under = viewport()->childAt(viewport()->mapFromGlobal(_pressAt.toPoint()));
            for (QWidget *w = under; w && w != viewport(); w = w->parentWidget())
                if (auto *control = qobject_cast<Tappable *>(w)) control->cancelPress();
        }
        if (_dragPulling) {
            setPull((dy - dragStart) * 0.6);
            return true;
        }
        return false;
    }
    // Release.
    if (mouse->button() != Qt::LeftButton) return false;
    _pressed = false;
    if (!_dragPulling) return false;
    _dragPulling = false;
    if (_pull >= kTrigger) {
        startRefresh();
    } else {
        setPull(0);
    }
    return true;  // the drag was a pull, not a click
}

void RefreshScrollArea::wheelEvent(QWheelEvent *event) {
    const QPoint pixels = event->pixelDelta();
    const qreal delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 4.0;  // a notch pulls 30
    if (delta > 0 && atTop() && !_refreshing) {
        setPull(_pull + delta);
        event->accept();
        if (_pull >= kTrigger) {
            _wheelSettle.cancel();
            startRefresh();
            return;
        }
        // A pull that stops short of the trigger springs back.
        _wheelSettle = _scheduler->singleShot(kWheelSettle, [this] {
            if (!_refreshing) setPull(0);
        });
        return;
    }
    if (_pull > 0 && !_refreshing) setPull(0);
    QScrollArea::wheelEvent(event);
}

void RefreshScrollArea::startRefresh() {
    if (_refreshing) return;
    _refreshing = true;
    _pull = 0;
    placeIndicator();
    if (!_onRefresh) {
        finishRefresh();
        return;
    }
    // The indicator goes when the refresh has ended, unless this list went first.
    QCoro::connect(_onRefresh(), this, &RefreshScrollArea::finishRefresh);
}

void RefreshScrollArea::finishRefresh() {
    _refreshing = false;
    placeIndicator();
}

}  // namespace tamsel
