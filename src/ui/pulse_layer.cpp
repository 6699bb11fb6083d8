/*
 * Gathers the dots of a host in one layer, works out where each one shows, and paints them
 * together. A dot finds its layer in attach() and joins it with add(); from then on its moves and
 * those of its owner and ancestors end in relayoutLater(), which posts a single relayout(). That
 * method alone rewrites _placed, the mask and the geometry, while frame() only stores the phase
 * and paintEvent() reads the places and the phase. Dots and layer point at each other through
 * QPointer, since neither owns the other.
 */
#include "ui/pulse_layer.h"

#include "ui/frame_clock.h"
#include "ui/ornaments.h"
#include "ui/per_window.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tamsel {

// ---- PulsingDot --------------------------------------------------------------------------------

PulsingDot::PulsingDot(QColor colour, qreal diameter, QWidget *owner)
    : QObject(owner),
      _owner(owner),
      _colour(colour),
      _diameter(diameter),
      _side(static_cast<int>(std::ceil(3 * diameter))) {
    if (owner) owner->installEventFilter(this);
    attach();
}

PulsingDot::~PulsingDot() {
    // The layer's _placed keeps its entry until the queued relayout; the QPointer in it is null by
    // then, and paintEvent() passes over it.
    if (_layer) _layer->remove(this);
}

void PulsingDot::attach() {
    PulseLayer *wanted = nullptr;
    if (_owner && !_hidden) {
        wanted = PulseLayer::of(_owner);
        // Without a layer above it, the owner gets one once it is in its window.
        if (!wanted && _owner->isVisible()) wanted = PulseLayer::installOn(_owner);
    }
    if (wanted == _layer) {
        if (_layer) _layer->relayoutLater();
        return;
    }
    // Leaving comes before joining, so a dot is never on the lists of two layers. For a hidden dot
    // wanted is null, and it just leaves.
    if (_layer) _layer->remove(this);
    _layer = wanted;
    if (_layer) _layer->add(this);
}

void PulsingDot::changed() {
    if (_layer)
        _layer->relayoutLater();
    else
        attach();
}

bool PulsingDot::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _owner && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) attach();
    return false;
}

void PulsingDot::setColour(QColor colour) {
    if (colour == _colour) return;
    _colour = colour;
    if (_layer) _layer->update();
}

void PulsingDot::move(QPoint topLeft) {
    if (topLeft == _pos) return;
    _pos = topLeft;
    changed();
}

void PulsingDot::setVisible(bool visible) {
    // A repeated show() of a dot still without a layer goes on to attach(), which may find one
    // now.
    if (visible == !_hidden && (_layer || !visible)) return;  // as it was
    _hidden = !visible;
    attach();
}

PulseLayer *PulsingDot::layer() const { return _layer; }

double PulsingDot::t() const { return _layer ? _layer->t() : 0; }

FrameTicker *PulsingDot::ticker() const { return _layer ? _layer->ticker() : nullptr; }

PulsingDot::Halo PulsingDot::haloAt(qreal diameter, double t) {
    // For d = 8 the halo is 8 wide at opacity 0.4 at t = 0, 16 wide at 0.2 at t = 0.5, and 24 wide
    // and faded out at t = 1, which just fills the square of side ceil(3 * 8) = 24.
    return Halo{diameter + 2 * diameter * t, (1 - t) * 0.4};
}

void PulsingDot::paint(QPainter &p, QPoint origin, double t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c(origin.x() + _side / 2.0, origin.y() + _side / 2.0);
    const Halo halo = haloAt(_diameter, t);
    p.setBrush(withOpacity(_colour, halo.opacity));
    p.drawEllipse(c, halo.diameter / 2, halo.diameter / 2);
    p.drawPixmap(origin, dotPicture(p.device() ? p.device()->devicePixelRatioF() : 1.0));
    p.restore();
}

// The dot and its soft shadow in the dot's colour (opacity 0.6, blur 6) stay the same while the
// halo grows, so they are drawn once per colour, size and pixel ratio and then copied each frame.
const QPixmap &PulsingDot::dotPicture(qreal dpr) {
    const QSize want = (QSizeF(size()) * dpr).toSize();
    if (_dotPicture.size() == want && _dotPicture.devicePixelRatio() == dpr && _dotPictureColour == _colour)
        return _dotPicture;
    _dotPicture = QPixmap(want);
    // Set before the painter opens, so that the drawing below is in logical pixels.
    _dotPicture.setDevicePixelRatio(dpr);
    _dotPicture.fill(Qt::transparent);
    _dotPictureColour = _colour;
    QPainter p(&_dotPicture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c(_side / 2.0, _side / 2.0);
    const qreal r = _diameter / 2;
    QRadialGradient shadow(c, r + 6);
    // With r = 4 the gradient ends 10 from the centre and this stop lies at 4 / 10 * 0.6 = 0.24,
    // so 2.4 pixels out and under the dot: the shadow is already fading where it leaves the dot's
    // edge.
    shadow.setColorAt(r / (r + 6) * 0.6, withOpacity(_colour, 0.6));
    shadow.setColorAt(1.0, withOpacity(_colour, 0.0));
    p.setBrush(shadow);
    p.drawEllipse(c, r + 6, r + 6);
    p.setBrush(_colour);
    p.drawEllipse(c, r, r);
    return _dotPicture;
}

// ---- PulseLayer --------------------------------------------------------------------------------

namespace {
const char *const kLayerProperty = "tamsel_pulse_layer";
}

PulseLayer *PulseLayer::installOn(QWidget *host) {
    if (auto *layer = qobject_cast<PulseLayer *>(host->property(kLayerProperty).value<QObject *>())) return layer;
    auto *layer = new PulseLayer(host);
    host->setProperty(kLayerProperty, QVariant::fromValue<QObject *>(layer));
    return layer;
}

PulseLayer *PulseLayer::of(const QWidget *w) {
    for (; w; w = w->parentWidget()) {
        if (auto *layer = qobject_cast<PulseLayer *>(w->property(kLayerProperty).value<QObject *>())) return layer;
        // The window itself is still asked, but not its parent, so a dialog's dots do not go to a
        // layer of the window behind it.
        if (w->isWindow()) break;
    }
    return nullptr;
}

PulseLayer::PulseLayer(QWidget *host) : QWidget(host), _host(host) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();  // until a dot is shown
    _frames = new OwnFrames(this);
    _ticker = new FrameTicker(
        this, [this](std::chrono::milliseconds elapsed) { frame(sawtooth(elapsed, PulsingDot::kCycle)); },
        PulsingDot::kFramesPerSecond);
    _ticker->start();
    host->installEventFilter(this);
}

void PulseLayer::add(PulsingDot *dot) {
    _dots.emplace_back(dot);
    relayoutLater();
}

void PulseLayer::remove(PulsingDot *dot) {
    std::erase_if(_dots, [dot](const QPointer<PulsingDot> &d) { return d == dot || !d; });
    relayoutLater();
}

void PulseLayer::frame(double t) {
    _t = t;
    if (!_placed.empty()) _frames->update();
}

void PulseLayer::relayoutLater() {
    if (_relayoutPosted) return;
    _relayoutPosted = true;
    // Queued, so a layout pass that moves many owners costs one relayout, run when control is back
    // in the event loop.
    QMetaObject::invokeMethod(this, &PulseLayer::relayout, Qt::QueuedConnection);
}

void PulseLayer::relayout() {
    // Cleared first, so that a change during this run can post another.
    _relayoutPosted = false;
    std::erase_if(_dots, [](const QPointer<PulsingDot> &d) { return !d; });
    // Each shown dot's square in the host, clipped to its owner and every ancestor below the host.
    struct Square {
        PulsingDot *dot;
        QPoint origin;
        QRect shown;
    };
    std::vector<Square> squares;
    std::vector<QWidget *> watched;
    const auto watch = [&](QWidget *w) {
        if (std::find(watched.begin(), watched.end(), w) == watched.end()) watched.push_back(w);
    };
    for (const QPointer<PulsingDot> &dot : _dots) {
        QWidget *owner = dot->owner();
        QRect shown = dot->geometry();
        QPoint origin = dot->pos();
        bool under = false;
        // At the top of each turn shown and origin are in w's coordinates. A 24 x 24 square at
        // (90, 10) in an owner of 100 x 40 is clipped to 10 x 24, and with the owner at (20, 30)
        // in its parent it moves to (110, 40). The origin is never clipped, so a cut dot is still
        // painted in its true place.
        for (QWidget *w = owner; w; w = w->parentWidget()) {
            if (w == _host) {
                under = true;
                break;
            }
            watch(w);
            shown &= w->rect();
            shown.translate(w->pos());
            origin += w->pos();
            if (w->isWindow()) break;
        }
        // attach() takes the dot off _dots, which this loop is walking, so the call has to be
        // queued.
        if (!under) {
            // Moved away from the host: to the layer above it now.
            QMetaObject::invokeMethod(
                dot, [moved = dot.data()] { moved->attach(); }, Qt::QueuedConnection);
            continue;
        }
        // The owner and its ancestors are already watched at this point, so a later Show brings
        // the dot back.
        if (dot->isHidden() || !owner->isVisibleTo(_host)) continue;
        shown &= _host->rect();
        if (!shown.isEmpty()) squares.push_back({dot, origin, shown});
    }
    // Watching stops for widgets that no longer carry a dot.
    for (const QPointer<QWidget> &w : _watched)
        if (w && std::find(watched.begin(), watched.end(), w.data()) == watched.end()) w->removeEventFilter(this);
    _watched.assign(watched.begin(), watched.end());
    // Qt moves a filter that is already installed instead of adding it twice. The host is never
    // among these widgets, so its filter from the constructor stays.
    for (QWidget *w : watched) w->installEventFilter(this);
    _frames->setAlsoBeneath(watched);

    QRect bounds;
    for (const Square &s : squares) bounds |= s.shown;
    // Emptied even when the layer hides below, so that frame() stops asking for paints.
    const std::vector<Placed> before = std::exchange(_placed, {});
    if (bounds.isEmpty()) {
        hide();
        return;
    }
    QRegion mask;
    for (const Square &s : squares) {
        mask |= s.shown.translated(-bounds.topLeft());
        _placed.push_back({s.dot, s.origin - bounds.topLeft()});
    }
    // Moving, masking and showing repaint what they change; dots that changed places within the
    // same squares are painted here. Nothing that stayed is painted again.
    const bool moved =
        !std::equal(_placed.begin(), _placed.end(), before.begin(), before.end(),
                    [](const Placed &a, const Placed &b) { return a.dot == b.dot && a.origin == b.origin; });
    const bool same = geometry() == bounds && this->mask() == mask && isVisible();
    setGeometry(bounds);
    if (this->mask() != mask) setMask(mask);
    show();
    if (same && moved) update();
}

bool PulseLayer::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            // Places are in the host's coordinates, so of the host's own events only a new size
            // matters, as it changes the clip.
            if (watched != _host || event->type() == QEvent::Resize) relayoutLater();
            break;
        default:
            break;
    }
    return false;
}

void PulseLayer::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    _frames->paintBackdrop(p, *event);
    for (const Placed &placed : _placed)
        if (placed.dot) placed.dot->paint(p, placed.origin, _t);
}

}  // namespace tamsel
