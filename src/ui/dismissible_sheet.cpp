/*
 * Turns mouse drags and wheel steps into one drag value, _dragC, and shifts the content inside
 * this widget by it. Downward pulls from both sources meet in _onScrollNotification, and letting
 * go meets in _finishDrag, which does nothing, closes the sheet or starts the spring. The spring's
 * frames then bring the value back to 0. A new pull or press has to stop the spring first, or its
 * next frame would overwrite the position.
 */
#include "ui/dismissible_sheet.h"

#include "ui/bottom_sheet.h"
#include "ui/frame_clock.h"
#include "ui/window_timing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tamsel {

namespace dismiss {

// A pull of 32 px adds 32 / 320 = 0.1, so a drag of 0.25 becomes 0.35; the result stays within 0
// and 1.
double afterOverscroll(double drag, double a) { return std::min(1.0, std::max(0.0, drag + a / kTravel)); }

Release onRelease(double drag) {
    if (drag <= 0) return Release::nothing;
    // Strictly more than 140 px closes: 0.5 is 160 px and closes, while 0.4375 is exactly 140 px
    // and springs back.
    if (drag * kTravel > kCloseBelow) return Release::close;
    return Release::springBack;
}

// A short pull returns sooner: 0.25 takes 60 ms, and 0.4375, the largest drag that onRelease lets
// spring back, takes 105 ms.
std::chrono::milliseconds springDuration(double drag) {
    return std::chrono::milliseconds(std::lround(std::clamp(drag, 0.0, 1.0) * kSpringFull.count()));
}

double easeOutBack(double x) {
    constexpr double c1 = 1.70158;
    // One more than c1, so that the curve starts at 0: at x = 0 it is 1 - c3 + c1. It peaks near
    // 1.1 at about x = 0.58 and ends at 1.
    constexpr double c3 = c1 + 1;
    const double t = x - 1;
    return 1 + c3 * t * t * t + c1 * t * t;
}

}  // namespace dismiss

DismissibleSheet::DismissibleSheet(QWidget *content, QAbstractScrollArea *scrollArea, QWidget *parent)
    : QWidget(parent),
      _content(content),
      _scroll(scrollArea),
      _viewport(scrollArea ? scrollArea->viewport() : nullptr) {
    // The content is placed by hand rather than by a layout, so that it can be shifted. Its width
    // limit, size hint and height for width therefore have to be passed on by this class.
    _content->setParent(this);
    setMaximumWidth(_content->maximumWidth());
    _spring = new FrameTicker(
        this, [this](std::chrono::milliseconds e) { onSpringFrame(e); }, 60);
    // Wheel events arrive at the viewport, and a filter there sees them before the scroll area
    // scrolls.
    if (_viewport) _viewport->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool DismissibleSheet::event(QEvent *event) {
    // The content's height changed (updateGeometry): the bottom sheet follows.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

bool DismissibleSheet::isSpringing() const { return _spring->isStarted(); }

bool DismissibleSheet::hasHeightForWidth() const { return true; }

int DismissibleSheet::heightForWidth(int width) const {
    return _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
}

QSize DismissibleSheet::sizeHint() const { return _content->sizeHint(); }

void DismissibleSheet::setDrag(double value) {
    _dragC = std::clamp(value, 0.0, 1.0);
    place();
}

void DismissibleSheet::place() {
    // The content keeps the full size of this widget while shifted, so its lower part is cut off
    // at the bottom edge: a drag of 0.25 moves it down by 80 px.
    _content->setGeometry(0, static_cast<int>(std::lround(_dragC * dismiss::kTravel)), width(), height());
}

void DismissibleSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

bool DismissibleSheet::_onScrollNotification(double a) {
    if (a <= 0) return false;
    // Refused while the content is scrolled down, so that the caller lets it scroll instead.
    if (_scroll && _scroll->verticalScrollBar()->value() > _scroll->verticalScrollBar()->minimum()) return false;
    _spring->stop();
    setDrag(dismiss::afterOverscroll(_dragC, a));
    return true;
}

void DismissibleSheet::_restartWheelEnd() {
    // A wheel without scroll phases has no end event: the drag ends when the notches stop.
    _wheelEnd = timingOf(this).scheduler->singleShot(Millis(180), [this] { _finishDrag(); });
}

void DismissibleSheet::_finishDrag() {
    // Cancelled first, so that a wheel pause still pending does not release the same drag a second
    // time.
    _wheelEnd.cancel();
    switch (dismiss::onRelease(_dragC)) {
        case dismiss::Release::nothing:
            return;
        case dismiss::Release::close:
            // Without a BottomSheet around it, only the signal tells of the closing.
            if (BottomSheet *sheet = BottomSheet::containing(this)) sheet->dismiss();
            emit dismissed();
            return;
        case dismiss::Release::springBack:
            // Set before the start, since the spring's frames measure their duration and path from
            // it.
            _springFrom = _dragC;
            _spring->start();
            if (!_spring->isTicking()) setDrag(0);  // nothing to animate in a window that cannot be seen
            return;
    }
}

void DismissibleSheet::onSpringFrame(std::chrono::milliseconds elapsed) {
    const auto duration = dismiss::springDuration(_springFrom);
    // A tiny drag rounds to a duration of 0 ms; it counts as finished at once instead of dividing
    // by zero.
    const double t = duration.count() > 0 ? std::min(1.0, elapsed.count() / double(duration.count())) : 1.0;
    // From _springFrom to 0; the overshoot carries the sheet slightly above its resting place.
    const double value = _springFrom * (1 - dismiss::easeOutBack(t));
    // Written directly, as setDrag would clamp the overshoot away. From 0.25, halfway through its
    // 60 ms, the curve is at about 1.088, which gives a value of about -0.022 and puts the content
    // 7 px above its resting place.
    _dragC = value;  // may dip below 0 for the overshoot
    _content->move(0, static_cast<int>(std::lround(value * dismiss::kTravel)));
    if (t >= 1) {
        _spring->stop();
        setDrag(0);
    }
}

void DismissibleSheet::pullBy(double dy) {
    QScrollBar *bar = _scroll ? _scroll->verticalScrollBar() : nullptr;
    if (dy > 0) {
        // Down: scroll the content back to its top first; the rest pulls the sheet.
        double rest = dy;
        if (bar && bar->value() > bar->minimum()) {
            // With the content scrolled down by 30, a move of 50 scrolls it back by 30 and pulls
            // the sheet by 20. The bar must reach its minimum first, or _onScrollNotification
            // refuses the rest.
            const int take = std::min<int>(bar->value() - bar->minimum(), static_cast<int>(std::lround(dy)));
            bar->setValue(bar->value() - take);
            rest -= take;
        }
        // Rounding can take more than the move had: 0.6 takes 1 and leaves -0.4, which is dropped
        // here.
        if (rest > 0) _onScrollNotification(rest);
    } else if (dy < 0) {
        // Up: lift the sheet first, then scroll the content.
        double rest = -dy;
        if (_dragC > 0) {
            // With the sheet 32 px down, a move of 50 up lifts it by 32 and leaves 18 for
            // scrolling.
            const double lift = std::min(rest, _dragC * dismiss::kTravel);
            setDrag(_dragC - lift / dismiss::kTravel);
            rest -= lift;
        }
        if (bar && rest > 0) bar->setValue(bar->value() + static_cast<int>(std::lround(rest)));
    }
}

void DismissibleSheet::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    _dragging = false;
    _pressAt = event->globalPosition();
    _lastY = _pressAt.y();
    _spring->stop();
    // A spring stopped during its overshoot leaves the value below 0; the drag starts from the
    // resting place instead.
    if (_dragC < 0) setDrag(0);
}

void DismissibleSheet::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressed || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF at = event->globalPosition();
    if (!_dragging) {
        // _lastY stays at the press until the threshold is passed, so the first pull covers the
        // whole way since then and the content catches up with the pointer.
        if ((at - _pressAt).manhattanLength() < QApplication::startDragDistance()) return;
        _dragging = true;
    }
    pullBy(at.y() - _lastY);
    _lastY = at.y();
}

void DismissibleSheet::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    _dragging = false;
    // Runs after a plain click too: at a drag of 0 it does nothing, but if the press caught a
    // spring midway, this sends the sheet on its way again.
    _finishDrag();
}

bool DismissibleSheet::eventFilter(QObject *watched, QEvent *event) {
    // The viewport is compared as a plain pointer: while the scroll area is being destroyed it still
    // sends events, and asking it for its viewport then would call into a half-destroyed object.
    if (event->type() == QEvent::Wheel && _viewport && watched == _viewport) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->phase() == Qt::ScrollEnd) {
            _finishDrag();
            return false;
        }
        // Scrolling up (content moving down) while at the top pulls the sheet.
        const double a = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y()
                                                       : wheel->angleDelta().y() / 120.0 * dismiss::kWheelNotchPx;
        // One notch pulls 40 px, so four notches make 160 px and close the sheet once the wheel
        // rests, while three spring back. A refused pull falls through to the scroll area.
        if (a > 0 && _onScrollNotification(a)) {
            if (wheel->phase() == Qt::NoScrollPhase) _restartWheelEnd();
            return true;
        }
        if (a < 0 && _dragC > 0) {
            // The whole step is used up here, even if the sheet needed less of it to reach its
            // resting place; the content scrolls from the next step on.
            setDrag(_dragC + a / dismiss::kTravel);
            if (wheel->phase() == Qt::NoScrollPhase) _restartWheelEnd();
            return true;
        }
    }
    return false;
}

}  // namespace tamsel
