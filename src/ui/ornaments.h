#pragma once
// Two pure drawing rules that give the app its look: the drifting coloured glow behind the tabs
// and the charge ring around the now-playing disc. Each paints one input value into a rectangle
// whose origin is the painter's origin; the owner of the time base decides when to repaint.

#include <QPainter>
#include <QRgb>
#include <QSizeF>

#include <array>

namespace tamsel {

struct GlowBlob {
    QPointF centre;
    qreal radius;
    QRgb colour;  // opaque; drawn at opacity 0.14 in the centre fading to 0 at radius
};

// The dark vertical gradient with three soft blobs; t is the position in the 14 s cycle, 0..1.
class GlowPainter {
public:
    explicit GlowPainter(double t) : _t(t) {}
    void paint(QPainter &painter, QSizeF size) const;
    // Blob geometry for size at t, in drawing order.
    static std::array<GlowBlob, 3> blobs(QSizeF size, double t);

private:
    double _t;
};

struct ChargeRingGeometry {
    QPointF centre;
    qreal radius;        // S / 2 - 3, S the shorter side
    qreal sweepRadians;  // clockwise from 12 o'clock, 0..2 pi
    qreal haloOpacity;   // 0 unless progress is above 0.9; 0.6 when full
};

// The hold-to-reveal ring: an amber-pink-amber arc from 12 o'clock, clockwise by progress, and a
// thin closing halo over the last tenth.
class ChargeRingPainter {
public:
    explicit ChargeRingPainter(double progress) : _progress(progress) {}
    void paint(QPainter &painter, QSizeF size) const;
    static ChargeRingGeometry geometry(QSizeF size, double progress);

private:
    double _progress;
};

}  // namespace tamsel
