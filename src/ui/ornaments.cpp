/*
 * Paints a drifting glow and a progress ring, each computed afresh from a size and one number,
 * with no state carried between frames. Static functions work out the geometry and the const
 * paint() methods draw it, so positions can be had without a painter. Both paint() methods restore
 * the pen and brush they change.
 */
#include "ui/ornaments.h"

#include "ui/theme.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tamsel {

namespace {

// offset is in radians and sets the blobs apart at t = 0; sizeFactor is the radius as a share of
// the width; speed is the number of turns the angle makes as t goes from 0 to 1.
struct BlobSpec {
    double offset;
    QRgb colour;
    double sizeFactor;
    double speed;
};

constexpr std::array<BlobSpec, 3> kBlobs{{
    {0.0, palette::violet, 0.7, 1.0},
    {2.1, palette::pink, 0.55, 0.7},
    {4.2, palette::cyan, 0.45, 1.3},
}};

}  // namespace

std::array<GlowBlob, 3> GlowPainter::blobs(QSizeF size, double t) {
    std::array<GlowBlob, 3> out{};
    const double w = size.width(), h = size.height();
    for (std::size_t i = 0; i < kBlobs.size(); ++i) {
        const auto &b = kBlobs[i];
        const double d = 2 * std::numbers::pi * t * b.speed + b.offset;
        // The centre stays within 12 to 88 % of the width and 7 to 63 % of the height. For the
        // first blob at t = 0 in 400 x 800, d is 0, so the centre is (200, 504) and the radius
        // 280.
        out[i] = GlowBlob{QPointF((0.5 + 0.38 * std::sin(d)) * w, (0.35 + 0.28 * std::cos(0.7 * d)) * h),
                          b.sizeFactor * w, b.colour};
    }
    return out;
}

void GlowPainter::paint(QPainter &painter, QSizeF size) const {
    const QRectF rect(QPointF(0, 0), size);
    QLinearGradient base(rect.topLeft(), rect.bottomLeft());
    base.setColorAt(0.0, QColor::fromRgb(palette::glowTop));
    base.setColorAt(0.5, QColor::fromRgb(palette::glowMiddle));
    base.setColorAt(1.0, QColor::fromRgb(palette::glowBottom));
    painter.fillRect(rect, base);

    painter.save();
    painter.setPen(Qt::NoPen);
    for (const auto &blob : blobs(size, _t)) {
        if (blob.radius <= 0) continue;
        QRadialGradient g(blob.centre, blob.radius);
        g.setColorAt(0.0, withOpacity(blob.colour, 0.14));
        // Fading to zero at the ellipse's own radius leaves no visible rim.
        g.setColorAt(1.0, withOpacity(blob.colour, 0.0));
        painter.setBrush(g);
        painter.drawEllipse(blob.centre, blob.radius, blob.radius);
    }
    painter.restore();
}

ChargeRingGeometry ChargeRingPainter::geometry(QSizeF size, double progress) {
    const double s = std::min(std::abs(size.width()), std::abs(size.height()));
    const double p = std::clamp(progress, 0.0, 1.0);
    // A 100 x 100 square at progress 0.95 gives radius 47 and halo opacity 0.05 * 6 = 0.3. The
    // inset of 3 keeps the 2.4 wide stroke, which reaches 1.2 beyond the radius, inside the
    // square.
    return ChargeRingGeometry{QPointF(size.width() / 2, size.height() / 2), s / 2 - 3, p * 2 * std::numbers::pi,
                              progress > 0.9 ? (std::min(progress, 1.0) - 0.9) * 6 : 0.0};
}

void ChargeRingPainter::paint(QPainter &painter, QSizeF size) const {
    const auto g = geometry(size, _progress);
    // A shorter side of 6 or less leaves no room for a ring.
    if (g.radius <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
    if (g.sweepRadians > 0) {
        // QConicalGradient runs counter-clockwise from 3 o'clock; mirrored stops give the same
        // amber-pink-amber turn clockwise.
        QConicalGradient sweep(g.centre, 0);
        sweep.setColorAt(0.0, QColor::fromRgb(palette::amber));
        sweep.setColorAt(0.5, QColor::fromRgb(palette::pink));
        sweep.setColorAt(1.0, QColor::fromRgb(palette::amber));
        QPen pen(QBrush(sweep), 2.4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt angles: 1/16 degree, counter-clockwise positive; 12 o'clock is 90 degrees.
        const double sweepDeg = g.sweepRadians * 180.0 / std::numbers::pi;
        // A negative span runs clockwise: progress 0.25 is 90 degrees, so the arc starts at 1440
        // and spans -1440, ending at 3 o'clock.
        painter.drawArc(square, 90 * 16, -static_cast<int>(std::lround(sweepDeg * 16)));
    }
    if (g.haloOpacity > 0) {
        painter.setPen(QPen(withOpacity(palette::amber, g.haloOpacity), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(g.centre, g.radius, g.radius);
    }
    painter.restore();
}

}  // namespace tamsel
