#pragma once
// Painting helpers of the controls: a soft glow around a rounded box, one line of elided text,
// an icon glyph.
//
// Threading: paintBoxGlow on whichever thread owns the painter; the text and icon helpers on the
// UI thread only (text is never painted on a pool thread).

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <Qt>

class QPainter;

namespace tamsel {

// Paints a soft glow of colour around rect (rounded by radius): the shape grown by spread, then
// blurred by blur. Nothing for a transparent colour.
void paintBoxGlow(QPainter &p, const QRectF &rect, qreal radius, const QColor &colour, qreal blur, qreal spread);
// One line of text in rect, cut with an ellipsis when too long; line breaks count as spaces.
void drawElidedText(QPainter &p, const QRectF &rect, const QFont &font, const QColor &colour, const QString &text,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// An icon glyph of the icon font, centred in rect.
void drawIcon(QPainter &p, const QRectF &rect, char16_t icon, qreal size, const QColor &colour);

}  // namespace tamsel
