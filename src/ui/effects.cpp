#include "ui/effects.h"

#include "ui/frame_clock.h"
#include "ui/ornaments.h"
#include "ui/per_window.h"
#include "ui/theme.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace tamsel {

double sawtooth(std::chrono::milliseconds elapsed, std::chrono::milliseconds period) {
    if (period.count() <= 0) return 0;
    const auto r = elapsed.count() % period.count();
    return static_cast<double>(r < 0 ? r + period.count() : r) / static_cast<double>(period.count());
}

int shadowMargin(qreal blur, qreal spread) {
    const qreal sigma = blur > 0 ? blur * 0.57735 + 0.5 : 0;
    return static_cast<int>(std::ceil(spread + 3 * sigma)) + 1;
}

namespace {
// One box pass of width 2r + 1 over a line of n values, from src into dst (stride apart).
void boxLine(const uchar *src, uchar *dst, int n, int stride, int r) {
    if (r <= 0) {
        for (int i = 0; i < n; ++i) dst[i * stride] = src[i * stride];
        return;
    }
    const int w = 2 * r + 1;
    int sum = 0;
    for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? src[i * stride] : 0;
    for (int i = 0; i < n; ++i) {
        dst[i * stride] = static_cast<uchar>(sum / w);
        const int add = i + r + 1;
        const int sub = i - r;
        sum += (add < n ? src[add * stride] : 0) - (sub >= 0 ? src[sub * stride] : 0);
    }
}
}  // namespace

QImage shadowPicture(QSizeF shape, qreal radius, QColor colour, qreal blur, qreal spread) {
    const int margin = shadowMargin(blur, spread);
    const QSize size(static_cast<int>(std::ceil(shape.width())) + 2 * margin,
                     static_cast<int>(std::ceil(shape.height())) + 2 * margin);
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QRectF r = QRectF(QPointF(margin, margin), shape).adjusted(-spread, -spread, spread, spread);
        p.drawRoundedRect(r, radius + spread, radius + spread);
    }
    // Three box passes each way approximate the Gaussian of sigma.
    const qreal sigma = blur > 0 ? blur * 0.57735 + 0.5 : 0;
    const int r = static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    if (r > 0) {
        QImage tmp(size, QImage::Format_Alpha8);
        for (int pass = 0; pass < 3; ++pass) {
            for (int y = 0; y < size.height(); ++y) boxLine(mask.constScanLine(y), tmp.scanLine(y), size.width(), 1, r);
            const int stride = static_cast<int>(tmp.bytesPerLine());
            for (int x = 0; x < size.width(); ++x)
                boxLine(tmp.constBits() + x, mask.bits() + x, size.height(), stride, r);
        }
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    const QRgb rgb = colour.rgb();
    for (int y = 0; y < size.height(); ++y) {
        const uchar *a = mask.constScanLine(y);
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = a[x];
            line[x] = qRgba(qRed(rgb) * alpha / 255, qGreen(rgb) * alpha / 255, qBlue(rgb) * alpha / 255, alpha);
        }
    }
    return out;
}

QImage ShadowPictures::get(QSizeF shape, qreal radius, QColor colour, qreal blur, qreal spread) {
    const Look look{colour.rgba(), std::lround(blur), spread, radius, shape.width(), shape.height()};
    auto it = std::find_if(_recent.begin(), _recent.end(), [&](const Kept &k) { return k.look == look; });
    if (it == _recent.end()) {
        Kept made{look, shadowPicture(shape, radius, colour, static_cast<qreal>(look.blur), spread)};
        _bytes += made.picture.sizeInBytes();
        _recent.insert(_recent.begin(), std::move(made));
        while (_bytes > _budget && _recent.size() > 1) {
            _bytes -= _recent.back().picture.sizeInBytes();
            _recent.pop_back();
        }
    } else {
        std::rotate(_recent.begin(), it, it + 1);
    }
    return _recent.front().picture;
}

double easeOutCubic(double x) {
    const double c = 1 - std::clamp(x, 0.0, 1.0);
    return 1 - c * c * c;
}

// ---- AnimatedGlowBackground ------------------------------------------------------------------

namespace {

// The glow is drawn small and scaled up (bilinear) as it is painted: it is all soft gradients, so
// the small picture loses nothing that can be seen. It has at most this many rows, and is at least
// this many times smaller than the widget.
constexpr int kGlowMaxRows = 90;
constexpr int kGlowMinDownscale = 8;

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

void AnimatedGlowBackground::renderSmall(QSize full) {
    _smallFor = full;
    _smallT = _t;
    if (full.isEmpty()) {
        _small = QImage();
        return;
    }
    const int downscale = std::max(kGlowMinDownscale, (full.height() + kGlowMaxRows - 1) / kGlowMaxRows);
    const QSize small(std::max(2, full.width() / downscale), std::max(2, full.height() / downscale));
    if (_small.size() != small) _small = QImage(small, QImage::Format_ARGB32_Premultiplied);
    // Few rows, but the blobs' soft edges make many spans a row, which the raster engine would hand
    // to its thread pool in pieces.
    paintOnPoolThread([this, small] {
        QPainter p(&_small);
        p.setRenderHint(QPainter::Antialiasing);
        GlowPainter(_t).paint(p, QSizeF(small));
    });
}

void AnimatedGlowBackground::paintEvent(QPaintEvent *event) {
    const QSize full = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (_smallT != _t || _smallFor != full) renderSmall(full);
    if (_small.isNull()) return;
    // Scaled up straight into the exposed part: no full-size copy of the glow is kept, and a dot's
    // small repaint scales only the few pixels under it. The whole picture is drawn each time,
    // clipped, so every pixel samples the same neighbours whatever the band or rectangle.
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF whole(rect());
    for (const QRect &r : event->region()) paintInRowBands(p, QRectF(r), [&] { p.drawImage(whole, _small); });
}

// ---- PaintCache --------------------------------------------------------------------------------

void PaintCache::paint(QWidget *w, const QRegion &exposed, const std::function<void(QPainter &)> &paint, QRect area) {
    if (area.isNull()) area = w->rect();
    const qreal dpr = w->devicePixelRatioF();
    const QSize want = (QSizeF(area.size()) * dpr).toSize();
    if (want.isEmpty()) {
        _picture = QPixmap();
        return;
    }
    if (!_valid || _area != area || _picture.size() != want || _picture.devicePixelRatio() != dpr) {
        if (_picture.size() != want) _picture = QPixmap(want);
        _picture.setDevicePixelRatio(dpr);
        _picture.fill(Qt::transparent);
        QPainter p(&_picture);
        p.translate(-area.topLeft());
        paintInRowBands(p, QRectF(area), [&] { paint(p); });
        _valid = true;
        _area = area;
    }
    QPainter p(w);
    const QRegion shown = exposed.intersected(area);
    for (const QRect &r : shown) blitInRowBands(p, r, _picture, QPointF(r.topLeft() - area.topLeft()) * dpr);
}

// ---- pixels beneath ----------------------------------------------------------------------------

namespace {
bool paintsOnScreen(const QWidget &w, QPainter &p) {
    QBackingStore *store = w.window()->backingStore();
    const QPaintDevice *target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    // Only an image can be the backing store, and only a window that was exposed has one: with
    // high-DPI scaling on, QBackingStore::paintDevice() reads the platform's image, which a window
    // that was only grabbed (the hidden first frame) does not have yet. A grab paints into an
    // image too, so the image alone does not tell.
    const QWindow *handle = w.window()->windowHandle();
    if (store == nullptr || target == nullptr || target->devType() != QInternal::Image) return false;
    if (handle == nullptr || !handle->isExposed()) return false;
    return target == store->paintDevice();
}
}  // namespace

namespace {
// The window's pixels under rect (in w's coordinates) as p, w's painter on the backing store, sees
// them now; null unless rect maps to whole device pixels inside the image.
QImage pixelsUnder(QPainter &p, const QRect &rect) {
    const QTransform toDevice = p.deviceTransform();
    const QRectF mapped = toDevice.mapRect(QRectF(rect));
    const QRect pixels = mapped.toAlignedRect();
    const auto *screen = static_cast<const QImage *>(p.paintEngine()->paintDevice());
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() || QRectF(pixels) != mapped ||
        !screen->rect().contains(pixels) || screen->depth() < 8 || screen->depth() % 8 != 0)
        return {};
    QImage beneath(screen->constScanLine(pixels.top()) + pixels.left() * (screen->depth() / 8), pixels.width(),
                   pixels.height(), screen->bytesPerLine(), screen->format());
    beneath.setDevicePixelRatio(toDevice.m11());
    return beneath;
}
}  // namespace

QImage pixelsBeneath(const QWidget &w, QPainter &p, const QPaintEvent &event) {
    if (!paintsOnScreen(w, p) || !(QRegion(w.rect()) - event.region()).isEmpty()) return {};
    return pixelsUnder(p, w.rect());
}

// Ends the passes of the window's OwnFrames once the paint pass that drew them is over: one posted
// call per paint pass, however many widgets painted their own frames in it.
class OwnPassEnds : public QObject {
    Q_OBJECT
public:
    explicit OwnPassEnds(QWidget *window) : QObject(window) {}
    void add(OwnFrames *frames) {
        _pending.emplace_back(frames);
        if (_pending.size() == 1) QMetaObject::invokeMethod(this, &OwnPassEnds::run, Qt::QueuedConnection);
    }

private:
    void run() {
        const auto pending = std::exchange(_pending, {});
        for (const QPointer<OwnFrames> &frames : pending)
            if (frames) frames->endOwnPass();
    }
    std::vector<QPointer<OwnFrames>> _pending;
};

// ---- OwnFrames ---------------------------------------------------------------------------------

OwnFrames::OwnFrames(QWidget *owner) : QObject(owner), _owner(owner) {
    owner->installEventFilter(this);
    watchAncestors();
}

void OwnFrames::watchAncestors() {
    for (const QPointer<QWidget> &w : _ancestors)
        if (w) w->removeEventFilter(this);
    _ancestors.clear();
    for (QWidget *w = _owner->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _ancestors.emplace_back(w);
        if (w->isWindow()) break;
    }
    for (const QPointer<QWidget> &w : _alsoBeneath)
        if (w) w->installEventFilter(this);  // once again if also an ancestor: still one filter
    forget();
}

void OwnFrames::setAlsoBeneath(const std::vector<QWidget *> &widgets) {
    const auto isAncestor = [this](const QWidget *w) {
        return std::any_of(_ancestors.begin(), _ancestors.end(), [w](const QPointer<QWidget> &a) { return a == w; });
    };
    for (const QPointer<QWidget> &w : _alsoBeneath)
        if (w && !isAncestor(w) && std::find(widgets.begin(), widgets.end(), w.data()) == widgets.end())
            w->removeEventFilter(this);
    _alsoBeneath.assign(widgets.begin(), widgets.end());
    for (QWidget *w : widgets) w->installEventFilter(this);
}

QRegion OwnFrames::area() const {
    const QRegion mask = _owner->mask();
    return mask.isEmpty() ? QRegion(_owner->rect()) : mask;
}

bool OwnFrames::hasCopy() const {
    if (_pieces.empty() || _copyArea != area()) return false;
    return std::all_of(_pieces.begin(), _pieces.end(), [](const Piece &piece) { return !piece.pixels.isNull(); });
}

void OwnFrames::forget() {
    _pieces.clear();
    _copyArea = QRegion();
    if (!_ownPass) return;
    _ownPass = false;
    _owner->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QPoint OwnFrames::positionInWindow() const { return _owner->mapTo(_owner->window(), QPoint()); }

void OwnFrames::update() {
    // A frame of the glow or anything else beneath in this same round would repaint around the
    // owner and leave the copy stale: paint this one the ordinary way.
    const FrameClock *clock = FrameClock::of(_owner);
    if (hasCopy() && !_ownPass && positionInWindow() == _copyAt && !(clock && clock->framedAncestorOf(_owner))) {
        _ownPass = true;
        _beneathRepainted = false;
        _owner->setAttribute(Qt::WA_OpaquePaintEvent, true);
    }
    _owner->update();
}

void OwnFrames::endOwnPass() {
    _endPosted = false;
    if (!_ownPass) return;
    _ownPass = false;
    _owner->setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (_beneathRepainted) {
        forget();
        _owner->update();
    }
}

bool OwnFrames::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _owner) {
        switch (event->type()) {
            case QEvent::ParentChange:
                watchAncestors();
                break;
            case QEvent::Resize:
            case QEvent::Hide:
                forget();
                break;
            default:
                break;
        }
        return false;
    }
    // Something beneath painting in a pass where the owner is opaque leaves the owner's area out of
    // its region, so the region only touches it; a region anywhere else leaves what lies beneath as
    // it was.
    if (_ownPass && event->type() == QEvent::Paint) {
        auto *beneath = static_cast<QWidget *>(watched);
        QWidget *window = _owner->window();
        if (beneath->window() != window) return false;
        const QPoint offset = beneath->mapTo(window, QPoint()) - _owner->mapTo(window, QPoint());
        const QRegion painted = static_cast<QPaintEvent *>(event)->region().translated(offset);
        for (const QRect &r : area())
            if (painted.intersects(r.adjusted(-1, -1, 1, 1))) {
                _beneathRepainted = true;
                break;
            }
    }
    return false;
}

void OwnFrames::paintBackdrop(QPainter &p, const QPaintEvent &event) {
    if (_owner->testAttribute(Qt::WA_OpaquePaintEvent)) {
        // Nothing beneath was painted in this pass: put back what was there.
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const Piece &piece : _pieces)
            if (event.region().intersects(piece.rect)) p.drawImage(QRectF(piece.rect), piece.pixels);
        p.restore();
        if (!paintsOnScreen(*_owner, p) || _endPosted) return;  // into some other picture: the frame is to come
        // Qt may paint the widgets beneath after the owner in the same pass: the pass ends first.
        _endPosted = true;
        if (auto *ends = perWindow<OwnPassEnds>(_owner)) ends->add(this);
        return;
    }
    if (!paintsOnScreen(*_owner, p)) return;
    const QRegion now = area();
    const QPoint at = positionInWindow();
    if (now != _copyArea || at != _copyAt) {
        _pieces.clear();
        for (const QRect &r : now) _pieces.push_back({r, QImage()});
        _copyArea = now;
        _copyAt = at;
    }
    // The widgets beneath have just painted what this pass covers: each rectangle painted whole is
    // copied afresh; one painted in part is no longer known.
    for (Piece &piece : _pieces) {
        if ((QRegion(piece.rect) - event.region()).isEmpty())
            piece.pixels = pixelsUnder(p, piece.rect).copy();
        else if (event.region().intersects(piece.rect))
            piece.pixels = QImage();
    }
}

namespace {
template <class Picture>
void blitBands(QPainter &p, const QRect &target, const Picture &picture, const QPointF &source) {
    const double dpr = picture.devicePixelRatio();
    const int band = std::max(1, static_cast<int>(64 / std::max(1.0, dpr)));
    for (int y = 0; y < target.height(); y += band) {
        const int h = std::min(band, target.height() - y);
        const QRect to(target.left(), target.top() + y, target.width(), h);
        const QRectF from(source.x(), source.y() + y * dpr, target.width() * dpr, h * dpr);
        if constexpr (std::is_same_v<Picture, QPixmap>)
            p.drawPixmap(to, picture, from.toRect());
        else
            p.drawImage(to, picture, from.toRect());
    }
}
}  // namespace

void blitInRowBands(QPainter &p, const QRect &target, const QPixmap &picture, const QPointF &source) {
    blitBands(p, target, picture, source);
}

void blitInRowBands(QPainter &p, const QRect &target, const QImage &picture, const QPointF &source) {
    blitBands(p, target, picture, source);
}

void paintInRowBands(QPainter &p, const QRectF &area, const std::function<void()> &paint) {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int band = std::max(1, static_cast<int>(64 / std::max(1.0, dpr)));
    const int top = static_cast<int>(std::floor(area.top()));
    const int bottom = static_cast<int>(std::ceil(area.bottom()));
    const int left = static_cast<int>(std::floor(area.left()));
    const int right = static_cast<int>(std::ceil(area.right()));
    for (int y = top; y < bottom; y += band) {
        p.save();
        p.setClipRect(QRect(left, y, right - left, std::min(band, bottom - y)), Qt::IntersectClip);
        paint();
        p.restore();
    }
}

}  // namespace tamsel

namespace tamsel {

void paintOnPoolThread(const std::function<void()> &paint) {
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    QSemaphore done;
    pool->start([&] {
        paint();
        done.release();
    });
    done.acquire();
}

}  // namespace tamsel

#include "effects.moc"
