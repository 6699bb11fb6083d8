/*
 * Fills one closed outline for the ground and draws the handle over it, between save and restore
 * so that the caller's painter keeps its own pen, brush and hints.
 */
#include "ui/controls/sheet_panel.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tamsel {

void paintSheetPanel(QPainter &p, const QRectF &rect) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The ground reaches the bottom edge with square corners; its top corners are quarter circles.
    constexpr qreal r = kSheetCornerRadius;
    const qreal left = rect.left();
    const qreal right = rect.right();
    const qreal top = rect.top();
    const qreal bottom = rect.bottom();
    QPainterPath panel;
    panel.moveTo(left, bottom);
    panel.lineTo(left, top + r);
    // Qt counts angles counter-clockwise from three o'clock, so -90 from 180 runs clockwise from
    // the left edge to the top.
    panel.arcTo(QRectF(left, top, 2 * r, 2 * r), 180, -90);
    panel.lineTo(right - r, top);
    panel.arcTo(QRectF(right - 2 * r, top, 2 * r, 2 * r), 90, -90);
    panel.lineTo(right, bottom);
    panel.closeSubpath();
    p.fillPath(panel, QColor::fromRgba(kSheetFill));

    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(palette::white, 0.15));
    // Centred by halving the width left over: in a rect 400 wide the bar starts (400 - 42) / 2 =
    // 179 from the left.
    p.drawRoundedRect(QRectF(left + (rect.width() - 42) / 2.0, top + kSheetHandleTop, 42, 4), 4, 4);
    p.restore();
}

}  // namespace tamsel
