#include "ui/controls/painting.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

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
        const qreal grow = spread + blur * (static_cast<qreal>(i) / kLayers) * 0.9 - blur * 0.25;
        QColor c = colour;
        c.setAlphaF(static_cast<float>(peak / kLayers));
        p.setBrush(c);
        const QRectF r = rect.adjusted(-grow, -grow, grow, grow);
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

}  // namespace tamsel
