#include "tuner/tuner_route.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tamsel {

double easeOutQuart(double p) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.165, 0.84), QPointF(0.44, 1.0), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(p, 0.0, 1.0));
}

QTransform tunerTransform(double v, const QRectF &rect) {
    const double angle = (1 - v) * -0.9;
    const double s = 0.86 + 0.14 * v;
    // A point (x, y) about the centre goes to (s x, s y cos a) / w with w = 1 + 0.0012 s y sin a:
    // scaled, turned about the X axis, then seen through the perspective.
    const QTransform tilt(s, 0, 0,                                               //
                          0, s * std::cos(angle), 0.0012 * s * std::sin(angle),  //
                          0, 0, 1);
    const QPointF c = rect.center();
    return QTransform::fromTranslate(-c.x(), -c.y()) * tilt * QTransform::fromTranslate(c.x(), c.y());
}

Route tunerRoute(QWidget *page) {
    Route route;
    route.page = page;
    route.openDuration = kTunerOpen;
    route.closeDuration = kTunerClose;
    route.paint = [](QPainter &p, const QPixmap &picture, const QRect &rect, double progress) {
        const double v = easeOutQuart(progress);
        p.save();
        p.fillRect(rect, QColor(0, 0, 0, static_cast<int>(std::lround(255 * v))));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(v);
        p.setTransform(tunerTransform(v, QRectF(rect)), true);
        p.drawPixmap(rect.topLeft(), picture);
        p.restore();
    };
    return route;
}

}  // namespace tamsel
