/*
 * Turns mouse, keyboard and assistive input into calls of tap(), the one gate where _tappable and
 * the callback are checked. _pressed holds the pressed look for mouse and Space alike, while
 * _spaceDown marks that Space began it. Changes of that look go through restyle(), which drops the
 * cached picture before asking for a repaint; a repaint alone could show the old picture again.
 */
#include "ui/controls/tappable.h"

#include "ui/accessibility.h"
#include "ui/keyboard.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tamsel {

namespace {

// A push button with a press action, or a toggle with a checked state and a toggle action.
class TappableAccessible : public ActivatableAccessible {
public:
    explicit TappableAccessible(Tappable *t) : ActivatableAccessible(t, QAccessible::Button) {}

    // A toggle is a check box: screen readers speak a check box's new state when it changes, and
    // show a checkable button only as a push button.
    QAccessible::Role role() const override {
        return tappable()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const Tappable *t = tappable();
        s.pressed = t->isPressed();
        s.checkable = t->isCheckable();
        s.checked = t->isCheckable() && t->isChecked();
        // setTappable(false) leaves the QWidget enabled, so the base state would not show it as
        // disabled.
        if (!t->isTappable()) s.disabled = true;
        return s;
    }

protected:
    QString mainAction() const override { return tappable()->isCheckable() ? toggleAction() : pressAction(); }
    void activate() override { tappable()->tap(); }

private:
    // The cast holds because the constructor takes nothing but a Tappable.
    Tappable *tappable() const { return static_cast<Tappable *>(widget()); }
};

}  // namespace

Tappable::Tappable(QWidget *parent) : QWidget(parent) {
    registerAccessible<Tappable>([](QWidget *w) { return new TappableAccessible(static_cast<Tappable *>(w)); });
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void Tappable::restyle() {
    _paintCache.invalidate();
    update();
}

bool Tappable::event(QEvent *event) {
    if (event->type() == focusLookEvent()) restyle();
    return QWidget::event(event);
}

void Tappable::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _paintCache.invalidate();
}

// With both flags cleared, the release that follows finds no press and does not tap.
void Tappable::cancelPress() {
    if (!_pressed) return;
    _pressed = false;
    _spaceDown = false;
    restyle();
}

void Tappable::setChecked(bool checked) {
    if (checked == _checked) return;
    // Stored before the event goes out, since a screen reader may ask for the state while handling
    // it.
    _checked = checked;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void Tappable::setTappable(bool tappable) {
    if (_tappable == tappable) return;
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Tappable::tap() {
    if (_tappable && _onTap) _onTap();
}

bool Tappable::hitTest(const QPointF &pos) const { return rect().contains(pos.toPoint()); }

void Tappable::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !hitTest(event->position())) {
        // An ignored press goes on to the parent widget, which may use it for a drag of its own.
        event->ignore();
        return;
    }
    _pressed = true;
    restyle();
}

void Tappable::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed) {
        event->ignore();
        return;
    }
    _pressed = false;
    restyle();
    // Qt sends the release to the widget that took the press, wherever the pointer is by then, so
    // the position is tested again. The tap comes last, so the callback finds the control already
    // released.
    if (hitTest(event->position())) tap();
}

void Tappable::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plainKey(event)) {
        // Holding the key taps once: its repeats are swallowed here and do not reach the parent
        // either.
        if (!event->isAutoRepeat()) tap();
        return;
    }
    // Space, as on any button: pressed while held, a tap when let go.
    if (key == Qt::Key_Space && plainKey(event)) {
        if (!event->isAutoRepeat() && _tappable) {
            _spaceDown = true;
            _pressed = true;
            restyle();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tappable::keyReleaseEvent(QKeyEvent *event) {
    // Key repeat can send releases while Space is still held, so those do not count. _spaceDown
    // ties the tap to a press taken here: a Space that went down on another control does not
    // activate this one.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && _spaceDown) {
        _spaceDown = false;
        _pressed = false;
        restyle();
        tap();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void Tappable::focusInEvent(QFocusEvent *event) {
    restyle();
    QWidget::focusInEvent(event);
}

void Tappable::focusOutEvent(QFocusEvent *event) {
    // Once focus has gone, the release of Space goes elsewhere, and a press left standing would
    // stay on show. A mouse press ends here too, without a tap.
    _pressed = false;
    _spaceDown = false;
    restyle();
    QWidget::focusOutEvent(event);
}

}  // namespace tamsel
