/*
 * Draws one icon on a rounded box through the paint cache, and restyles only when a look that
 * differs from the current one is set.
 */
#include "ui/controls/icon_button.h"

#include "ui/controls/painting.h"
#include "ui/keyboard.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace tamsel {

IconButton::IconButton(qreal side, qreal radius, QWidget *parent) : Tappable(parent), _radius(radius) {
    // Rounded up to whole pixels: a side of 35.5 gives 36.
    const int s = static_cast<int>(std::ceil(side));
    setFixedSize(s, s);
}

void IconButton::setLook(const Look &look) {
    if (look == _look) return;
    _look = look;
    restyle();
}

void IconButton::paintEvent(QPaintEvent *event) {
    paintCache().paint(this, event->region(), [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
        // widget and on whole pixels.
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

}  // namespace tamsel
