/*
 * Provides the tap handling, cached painting and drawing helpers that the custom-painted controls
 * build on. A left click or Space sets the pressed state, and its release clears it, redraws and
 * then calls tap(), which alone decides whether the callback runs; Enter and Return go to tap()
 * directly. A control that paints through the cache has to call restyle() whenever something its
 * picture depends on changes. The spinner paints without the cache, as its frames differ, and its
 * ticker runs only between show and hide.
 */
#include "radio/radio_widgets.h"

#include "radio/radio_accessibility.h"
#include "ui/frame_clock.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tamsel {

void paintBoxGlow(QPainter &p, const QRectF &rect, qreal radius, const QColor &colour, qreal blur, qreal spread) {
    if (colour.alpha() == 0 || blur <= 0) return;
    // A blurred shape approximated by nested rounded rectangles whose opacities add up to a smooth
    // fall-off: cheap enough to draw on every frame of a frame change, with no off-screen picture.
    constexpr int kLayers = 8;
    const qreal peak = colour.alphaF();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = kLayers; i >= 1; --i) {
        // With blur 20 and spread 0 the largest layer grows by 18 - 5 = 13 and the smallest by
        // 2.25 - 5 = -2.75, so the fall-off already begins just inside the box.
        const qreal grow = spread + blur * (static_cast<qreal>(i) / kLayers) * 0.9 - blur * 0.25;
        QColor c = colour;
        // The layers are blended over each other: a peak of 0.8 gives each 0.1, and where all
        // eight overlap normal blending reaches 1 - 0.9^8, about 0.57.
        c.setAlphaF(static_cast<float>(peak / kLayers));
        p.setBrush(c);
        const QRectF r = rect.adjusted(-grow, -grow, grow, grow);
        // A layer smaller than the box could push a small corner radius below zero.
        const qreal rr = std::max<qreal>(0, radius + grow);
        p.drawRoundedRect(r, rr, rr);
    }
    p.restore();
}

void drawElidedText(QPainter &p, const QRectF &rect, const QFont &font, const QColor &colour, const QString &text,
                    Qt::Alignment alignment) {
    const QFontMetricsF metrics(font);
    // One line: a line break in the text (a weather description, a station name) is a space,
    // or eliding would measure only the text before it and the rest would be clipped away.
    QString line = text;
    for (QChar &c : line)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    const QString shown = metrics.elidedText(line, Qt::ElideRight, rect.width());
    p.setFont(font);
    p.setPen(colour);
    p.drawText(rect, static_cast<int>(alignment | Qt::TextSingleLine), shown);
}

void drawIcon(QPainter &p, const QRectF &rect, char16_t icon, qreal size, const QColor &colour) {
    p.setFont(iconFont(size));
    p.setPen(colour);
    p.drawText(rect, Qt::AlignCenter, iconText(icon));
}

// ---- Tappable ----------------------------------------------------------------------------------

Tappable::Tappable(QWidget *parent) : QWidget(parent) {
    installRadioAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void Tappable::restyle() {
    _paintCache.invalidate();
    update();
}

void Tappable::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _paintCache.invalidate();
}

void Tappable::cancelPress() {
    if (!_pressed) return;
    // Both flags are cleared, so neither the mouse release nor the Space release that follows can
    // still tap.
    _pressed = false;
    _spaceDown = false;
    restyle();
}

void Tappable::setChecked(bool checked) {
    if (checked == _checked) return;
    // Stored before the event goes out, so that a screen reader asking for the state in answer
    // gets the new value.
    _checked = checked;
    QAccessible::State changed;
    // Marks which state has changed, not its new value, so it is true for unchecking as well.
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
    // Mouse, keyboard and direct callers all end here, so turning tappable off also stops a press
    // already under way.
    if (_tappable && _onTap) _onTap();
}

bool Tappable::hitTest(const QPointF &pos) const { return rect().contains(pos.toPoint()); }

void Tappable::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !hitTest(event->position())) {
        // An ignored press is passed on to the parent widget, which can still use a click outside
        // the hit area.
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
    // Cleared and redrawn first, so the callback meets a control that is no longer pressed.
    // Letting go outside the hit area ends the press without a tap.
    _pressed = false;
    restyle();
    if (hitTest(event->position())) tap();
}

namespace {
// Enter on the number pad carries the keypad modifier and has to count as plain. Combinations with
// Ctrl, Shift or Alt are left to QWidget.
bool plainKey(const QKeyEvent *event) { return !(event->modifiers() & ~Qt::KeypadModifier); }
}  // namespace

void Tappable::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plainKey(event)) {
        // Holding the key taps once; the repeats are still consumed here instead of going to the
        // parent.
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
    // _spaceDown shows that the press began on this control, so a Space pressed elsewhere before
    // focus arrived does not tap. Releases that come from auto-repeat must not end the hold.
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
    // A click shows no ring; the window getting focus back keeps what was shown before; any other
    // way (Tab, a shortcut, the first focus of a new window) shows it.
    _focusRing = showsFocusRingAfter(event->reason(), _focusRing);
    restyle();
    QWidget::focusInEvent(event);
}

void Tappable::focusOutEvent(QFocusEvent *event) {
    // The key release will go to whichever widget has focus then, so without this a held Space
    // would leave the control looking pressed.
    _pressed = false;
    _spaceDown = false;
    restyle();
    QWidget::focusOutEvent(event);
}

// ---- IconButton --------------------------------------------------------------------------------

IconButton::IconButton(qreal side, qreal radius, QWidget *parent) : Tappable(parent), _radius(radius) {
    // Rounded up so the widget is not smaller than asked: 28.5 gives 29.
    const int s = static_cast<int>(std::ceil(side));
    setFixedSize(s, s);
}

void IconButton::setLook(const Look &look) {
    if (look == _look) return;
    _look = look;
    restyle();
}

void IconButton::paintEvent(QPaintEvent *event) {
    // The look, the pressed state and the focus ring are all read here, and each of them calls
    // restyle() when it changes; anything else drawn here must do the same.
    paintCache().paint(this, event->region(), [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(_look.fill);
        p.setPen(_look.border.alpha() ? QPen(_look.border, 1) : QPen(Qt::NoPen));
        p.drawRoundedRect(r, _radius, _radius);
        QColor icon = _look.iconColour;
        if (isPressed()) icon = icon.lighter(130);
        drawIcon(p, rect(), _look.icon, _look.iconSize, icon);
        if (showsFocusRing()) paintFocusRing(p, rect(), _radius);
    });
}

// ---- Spinner -----------------------------------------------------------------------------------

Spinner::Spinner(qreal diameter, qreal stroke, QColor colour, QWidget *parent)
    : QWidget(parent), _diameter(diameter), _stroke(stroke), _colour(colour) {
    // Clicks go through to the widget underneath, so a spinner laid over a control does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int s = static_cast<int>(std::ceil(diameter));
    setFixedSize(s, s);
    _ticker = new FrameTicker(
        this,
        [this](std::chrono::milliseconds elapsed) {
            // The position within the current second: 1250 ms gives 0.25.
            _turn = (elapsed.count() % 1000) / 1000.0;
            update();
        },
        30);
}

void Spinner::setColour(QColor colour) {
    _colour = colour;
    update();
}

void Spinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_ticker->isStarted()) _ticker->start();
}

void Spinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _ticker->stop();
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0, 0, _diameter, _diameter);
    if (_backdrop.alpha()) {
        p.setPen(Qt::NoPen);
        p.setBrush(_backdrop);
        p.drawEllipse(outer);
    }
    // On a disc the arc gets half the diameter (40 gives an inset of 10 and an arc 20 wide).
    // Without one, half the stroke keeps the line's outer edge inside the widget.
    const qreal inset = _backdrop.alpha() ? _diameter * 0.25 : _stroke / 2;
    const QRectF arc = outer.adjusted(inset, inset, -inset, -inset);
    QPen pen(_colour, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The arc turns and breathes between a quarter and three quarters of a turn.
    const double span = 90 + 180 * (0.5 - 0.5 * std::cos(2 * M_PI * _turn));
    // Qt counts in sixteenths of a degree, counter-clockwise from 3 o'clock, so negative values go
    // clockwise. At _turn 0.25 the start is -1440 - 1440 = -2880, which is 9 o'clock, and the span
    // half a circle. When _turn wraps to 0 the arc is the same as at 1, so nothing jumps.
    const int start = static_cast<int>((-_turn * 360 * 16) - 90 * 16);
    p.drawArc(arc, start, static_cast<int>(-span * 16));
}

}  // namespace tamsel
