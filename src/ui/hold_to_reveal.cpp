/*
 * Turns a press held for a set time into one reveal, with a ring that follows the progress.
 * Pointer and Enter both go through _start() and _end(). HoldCharge computes progress from
 * timestamps alone, a Scheduler timer decides completion in _onStatus(), and the frame ticker only
 * repaints and settles the state at rest. _fired, cleared by _start() and set by _onStatus(),
 * keeps a release after the reveal from draining the ring.
 */
#include "ui/hold_to_reveal.h"

#include "platform/haptics.h"
#include "ui/accessibility.h"
#include "ui/frame_clock.h"
#include "ui/keyboard.h"
#include "ui/ornaments.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tamsel {

// ---- HoldCharge ----------------------------------------------------------------------------------

void HoldCharge::press(Millis now) {
    _phase = Phase::charging;
    _since = now;
    _from = 0;
}

void HoldCharge::release(Millis now) {
    if (_phase != Phase::charging) return;
    // Read before _since and _phase change, since progress() depends on both. Released 600 ms into
    // 1500, the charge is 0.4; 300 ms later it is 0.4 - 0.2 = 0.2.
    _from = progress(now);
    _since = now;
    _phase = _from > 0 ? Phase::draining : Phase::rest;
}

void HoldCharge::complete() {
    _phase = Phase::revealed;
    _from = 1;
}

void HoldCharge::reset() {
    _phase = Phase::rest;
    _from = 0;
}

double HoldCharge::progress(Millis now) const {
    // The divisor is at least 1, so a hold duration of 0 does not divide by zero. The clamps below
    // keep the result in 0..1 even if the clock steps back.
    const double moved = (now - _since).count() / static_cast<double>(std::max<qint64>(1, _hold.count()));
    switch (_phase) {
        case Phase::rest:
            return 0;
        case Phase::revealed:
            return 1;
        case Phase::charging:
            return std::clamp(_from + moved, 0.0, 1.0);
        case Phase::draining:
            return std::clamp(_from - moved, 0.0, 1.0);
    }
    return 0;
}

HoldCharge::Phase HoldCharge::phase(Millis now) const {
    // A drain ends by time alone, so the stored phase can lag behind; this gives rest once nothing
    // is left.
    if (_phase == Phase::draining && progress(now) <= 0) return Phase::rest;
    return _phase;
}

// ---- the ring over the content -------------------------------------------------------------------

class HoldToReveal::Ring : public QWidget {
public:
    explicit Ring(HoldToReveal *owner) : QWidget(owner), _owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    std::optional<double> shown;  // the ring progress last painted

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Kept so that _onTick() knows a ring is still on screen after its progress has gone, and
        // repaints once more to remove it.
        shown = _owner->ringProgress();
        if (shown) ChargeRingPainter(*shown).paint(p, size());
        if (focusVisible(_owner)) paintFocusRing(p, QRectF(rect()).adjusted(-1, -1, 1, 1), _owner->_focusRadius + 1);
    }

private:
    HoldToReveal *_owner;
};

// ---- HoldToReveal --------------------------------------------------------------------------------

HoldToReveal::HoldToReveal(QWidget *child, std::function<void()> onReveal, const Clock &clock,
                           std::shared_ptr<Scheduler> scheduler, QWidget *parent)
    : QWidget(parent), _child(child), _onReveal(std::move(onReveal)), _clock(&clock), _scheduler(std::move(scheduler)) {
    // Assistive technology sees the control as a picture (named by its owner), which takes focus; a
    // hold of Enter works as a pointer hold.
    registerAccessibleRole<HoldToReveal>(QAccessible::Graphic);
    setFocusPolicy(Qt::StrongFocus);
    _child->setParent(this);
    _child->move(0, 0);
    resize(_child->size());
    _ring = new Ring(this);
    _ring->setGeometry(rect());
    _ring->raise();
    _ticker = new FrameTicker(
        this, [this](std::chrono::milliseconds) { _onTick(); }, 60);
}

HoldToReveal::~HoldToReveal() = default;  // the timers end here; a pending reset does nothing

Millis HoldToReveal::now() const { return Millis(_clock->now().toMSecsSinceEpoch()); }

double HoldToReveal::progress() const { return _charge.progress(now()); }
HoldCharge::Phase HoldToReveal::phase() const { return _charge.phase(now()); }

std::optional<double> HoldToReveal::ringProgressFor(double v) {
    // In a hold of 1500 ms the ring stays away for the first 450 ms; at 975 ms v is 0.65 and the
    // ring 0.35 / 0.7 = 0.5.
    if (v <= kRingStart) return std::nullopt;
    return (v - kRingStart) / (1 - kRingStart);
}

std::optional<double> HoldToReveal::ringProgress() const { return ringProgressFor(progress()); }

QSize HoldToReveal::sizeHint() const { return _child->sizeHint().isValid() ? _child->sizeHint() : _child->size(); }

void HoldToReveal::_start() {
    _fired = false;
    // A reset still pending from the last reveal would otherwise put this new charge back to rest
    // in mid-hold.
    _reset.cancel();
    _charge.press(now());
    _completion = _scheduler->singleShot(_charge.holdDuration(), [this] { _onStatus(); });
    _ticker->start();
    _ring->update();
}

void HoldToReveal::_end(bool) {
    // With the flags cleared, the button or key release that follows a cancelled hold does not end
    // it a second time.
    _pointerDown = false;
    _keyDown = false;
    if (_fired) return;  // the ring stays full until the reset
    _completion.cancel();
    _charge.release(now());
    _onTick();
}

// The progress completed running forwards.
void HoldToReveal::_onStatus() {
    if (_fired) return;
    _fired = true;
    _charge.complete();
    _ticker->stop();
    _ring->update();
    ++_reveals;
    haptic(HapticKind::heavy);
    // The action may delete the control, so no member is touched after it until the QPointer shows
    // that the control still exists.
    QPointer<HoldToReveal> self(this);
    if (_onReveal) _onReveal();
    if (!self) return;
    _reset = _scheduler->singleShot(kResetDelay, [this] {
        _charge.reset();
        _ring->update();
    });
}

// A frame while the ring moves: repaint while it shows or just stopped showing; stop at rest.
void HoldToReveal::_onTick() {
    const HoldCharge::Phase ph = phase();
    if (ringProgress() || _ring->shown) _ring->update();
    if (ph == HoldCharge::Phase::rest) {
        _charge.reset();
        _ticker->stop();
    }
}

void HoldToReveal::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pointerDown = true;
        _pressAt = event->position();
        _start();
    }
    // Passed on: the surrounding sheet sees the press too and may turn it into a drag.
    event->ignore();
}

void HoldToReveal::mouseMoveEvent(QMouseEvent *event) {
    if (_pointerDown && (event->position() - _pressAt).manhattanLength() >= QApplication::startDragDistance())
        _end(true);
    event->ignore();
}

void HoldToReveal::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && _pointerDown) _end(false);
    event->ignore();
}

void HoldToReveal::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A held key repeats, and restarting on each repeat would keep throwing the charge back to
        // 0.
        if (!event->isAutoRepeat() && !_keyDown) {
            _keyDown = true;
            _start();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void HoldToReveal::keyReleaseEvent(QKeyEvent *event) {
    // Some platforms send a release with each repeat; only the real one ends the hold.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        if (_keyDown) _end(false);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void HoldToReveal::focusInEvent(QFocusEvent *event) {
    _ring->update();
    QWidget::focusInEvent(event);
}

void HoldToReveal::focusOutEvent(QFocusEvent *event) {
    // The key's release will go to whichever widget has focus by then, so the hold must end here.
    // A pointer hold goes on.
    if (_keyDown) _end(true);
    _ring->update();
    QWidget::focusOutEvent(event);
}

void HoldToReveal::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _child->setGeometry(rect());
    _ring->setGeometry(rect());
}

// Empty because the content and the ring are child widgets that paint themselves.
void HoldToReveal::paintEvent(QPaintEvent *) {}

}  // namespace tamsel
