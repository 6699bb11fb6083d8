#include "ui/effects.h"

#include "ui/frame_clock.h"
#include "ui/ornaments.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tamsel {

double sawtooth(std::chrono::milliseconds elapsed, std::chrono::milliseconds period) {
    if (period.count() <= 0) return 0;
    const auto r = elapsed.count() % period.count();
    return static_cast<double>(r < 0 ? r + period.count() : r) / static_cast<double>(period.count());
}

double easeOutCubic(double x) {
    const double c = 1 - std::clamp(x, 0.0, 1.0);
    return 1 - c * c * c;
}

// ---- AnimatedGlowBackground ------------------------------------------------------------------

namespace {
// The glow is drawn at this fraction of the window's resolution and scaled up: it is all soft
// gradients, so the small picture loses nothing that can be seen.
constexpr int kGlowDownscale = 4;
}  // namespace

AnimatedGlowBackground::AnimatedGlowBackground(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the glow covers every pixel
    setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _ticker = new FrameTicker(
        this,
        [this](std::chrono::milliseconds elapsed) {
            _t = sawtooth(elapsed, kCycle);
            update();
        },
        kFramesPerSecond);
}

void AnimatedGlowBackground::setChild(QWidget *child) {
    if (_child == child) return;
    if (_child) {
        layout()->removeWidget(_child);
        _child->deleteLater();
    }
    _child = child;
    if (child) layout()->addWidget(child);
}

void AnimatedGlowBackground::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_ticker->isStarted()) _ticker->start();  // the cycle begins when first shown
}

void AnimatedGlowBackground::renderCache() {
    const qreal dpr = devicePixelRatioF();
    const QSize full = (QSizeF(size()) * dpr).toSize();
    if (full.isEmpty()) return;
    const QSize small(std::max(2, full.width() / kGlowDownscale), std::max(2, full.height() / kGlowDownscale));
    QImage low(small, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&low);
        p.setRenderHint(QPainter::Antialiasing);
        GlowPainter(_t).paint(p, QSizeF(small));
    }
    if (_cache.size() != full) _cache = QImage(full, QImage::Format_RGB32);
    _cache.setDevicePixelRatio(1);
    {
        QPainter p(&_cache);
        p.setRenderHint(QPainter::SmoothPixmapTransform);  // bilinear: no steps between the small pixels
        p.drawImage(QRect(QPoint(0, 0), full), low);
    }
    _cache.setDevicePixelRatio(dpr);
    _cachedT = _t;
}

void AnimatedGlowBackground::paintEvent(QPaintEvent *event) {
    const QSize want = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (_cachedT != _t || _cache.size() != want) renderCache();
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : event->region()) p.drawImage(r, _cache, QRectF(QPointF(r.topLeft()) * _cache.devicePixelRatio(), QSizeF(r.size()) * _cache.devicePixelRatio()));
}

// ---- PulsingDot --------------------------------------------------------------------------------

PulsingDot::PulsingDot(QColor colour, qreal diameter, QWidget *parent)
    : QWidget(parent), _colour(colour), _diameter(diameter) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = static_cast<int>(std::ceil(3 * diameter));
    setFixedSize(side, side);
    _ticker = new FrameTicker(
        this,
        [this](std::chrono::milliseconds elapsed) {
            _t = sawtooth(elapsed, kCycle);
            update();
        },
        24);
    _ticker->start();
}

void PulsingDot::setColour(QColor colour) {
    if (colour == _colour) return;
    _colour = colour;
    update();
}

PulsingDot::Halo PulsingDot::haloAt(qreal diameter, double t) {
    return Halo{diameter + 2 * diameter * t, (1 - t) * 0.4};
}

QSize PulsingDot::sizeHint() const { return size(); }

void PulsingDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c(width() / 2.0, height() / 2.0);
    const Halo halo = haloAt(_diameter, _t);
    QColor haloColour = _colour;
    haloColour.setAlphaF(halo.opacity);
    p.setBrush(haloColour);
    p.drawEllipse(c, halo.diameter / 2, halo.diameter / 2);

    // Soft shadow in the dot's colour (opacity 0.6, blur 6), then the dot.
    const qreal r = _diameter / 2;
    QRadialGradient shadow(c, r + 6);
    QColor s0 = _colour, s1 = _colour;
    s0.setAlphaF(0.6);
    s1.setAlphaF(0.0);
    shadow.setColorAt(r / (r + 6) * 0.6, s0);
    shadow.setColorAt(1.0, s1);
    p.setBrush(shadow);
    p.drawEllipse(c, r + 6, r + 6);
    p.setBrush(_colour);
    p.drawEllipse(c, r, r);
}

}  // namespace tamsel
