#pragma once
// The shared motion and painting of the screens: a slowly drifting glow behind a whole tab, shadow
// pictures, paint caches, frames of a widget's own painted over a copy of what lies beneath it, and
// the ways around the raster engine's thread hand-overs. Animations run through the window's
// FrameClock, so they stop when they or their window cannot be seen. The live dots are in
// ui/pulse_layer.h.
//
// Threading: UI thread only.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QPaintEvent;
class QPainter;

namespace tamsel {

class FrameTicker;

// Sawtooth position 0..1 of elapsed time in a repeating period.
double sawtooth(std::chrono::milliseconds elapsed, std::chrono::milliseconds period);
// The ease-out cubic curve: 1 - (1 - x)^3.
double easeOutCubic(double x);

// A soft shadow as a picture: a rounded rectangle of shape's size (corner radius), grown by spread
// and blurred with a blur radius (sigma = blur × 0.577 + 0.5), in colour at full opacity; draw it
// with the painter's opacity. The picture has a margin of `shadowMargin(blur, spread)` on every
// side of the shape. Made once per look and kept by the caller: never blur per frame.
QImage shadowPicture(QSizeF shape, qreal radius, QColor colour, qreal blur, qreal spread);
int shadowMargin(qreal blur, qreal spread);

// Shadow pictures by look, the most recently used kept up to a budget of bytes: a look that comes
// back (a glow breathing through a dozen blur radii) is blurred once, and the looks of long ago
// (the disc shadow in each station's colour) do not pile up. The picture just asked for is kept
// even when it alone is over the budget.
class ShadowPictures {
public:
    explicit ShadowPictures(qsizetype budgetBytes) : _budget(budgetBytes) {}

    // The blur is rounded to whole pixels.
    QImage get(QSizeF shape, qreal radius, QColor colour, qreal blur, qreal spread);
    qsizetype bytes() const { return _bytes; }
    int count() const { return static_cast<int>(_recent.size()); }

private:
    struct Look {
        QRgb colour;
        long blur;
        qreal spread, radius, width, height;
        bool operator==(const Look &) const = default;
    };
    struct Kept {
        Look look;
        QImage picture;
    };
    std::vector<Kept> _recent;  // the most recently used first; a handful, so searched in order
    qsizetype _budget;
    qsizetype _bytes = 0;
};

// Runs paint once for each band of at most 64 device rows of area, clipped to the band (rows from
// floor(top) to ceil(bottom) in the painter's coordinates, which must be a plain translation by
// whole pixels). The raster engine hands a fill of 96 rows or more to its thread pool in pieces;
// for light fills repainted every frame, waking and waiting for the pool costs far more than the fill
// itself, and with the clip each band's pixels come out as one tall fill would paint them.
void paintInRowBands(QPainter &p, const QRectF &area, const std::function<void()> &paint);
// Copies the picture from source (in its device pixels) to target in bands of at most 64 device
// rows, for the same reason: a copy of more rows is handed to the thread pool too. The pixels are
// those of one unscaled drawPixmap or drawImage of the whole rectangle.
void blitInRowBands(QPainter &p, const QRect &target, const QPixmap &picture, const QPointF &source);
void blitInRowBands(QPainter &p, const QRect &target, const QImage &picture, const QPointF &source);

// What a widget paints, kept as a picture of the widget's size until invalidated. A widget in front
// of the animated glow is repainted on every glow step although its own look did not change; with
// the picture, such a repaint copies pixels instead of filling shapes and laying out text again.
// The owner calls invalidate() wherever its look changes (where it calls update() for itself).
class PaintCache {
public:
    void invalidate() { _valid = false; }
    bool isValid() const { return _valid; }
    // Paints the exposed part of w from the picture, first drawing the picture with paint (on a
    // transparent ground, in widget coordinates) when it is stale or of another size. The picture
    // covers area of the widget (default: all of it); nothing is painted outside it. paint runs once
    // for each band of 64 rows (paintInRowBands), clipped to it: it may narrow the clip
    // (Qt::IntersectClip) but must not replace or switch it off.
    void paint(QWidget *w, const QRegion &exposed, const std::function<void(QPainter &)> &paint, QRect area = {});

private:
    QPixmap _picture;
    QRect _area;
    bool _valid = false;
};

// A full-size layer that paints the glow (GlowPainter) behind its content. The glow cycle takes
// 14 s; since it moves slowly it repaints a few times per second, from a picture rendered at low
// resolution, kept until the next step and scaled up as it is painted.
class AnimatedGlowBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCycle{14000};
    // The blobs are discs hundreds of pixels wide whose colour fades out from 14 % at the centre, so
    // a few steps per second look continuous; each step repaints everything in front of the glow.
    static constexpr int kFramesPerSecond = 2;

    explicit AnimatedGlowBackground(QWidget *parent = nullptr);
    // Places child in front of the glow, filling the layer (ownership passes to the layer).
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }
    double t() const { return _t; }
    FrameTicker *ticker() const { return _ticker; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void renderSmall(QSize full);
    QWidget *_child = nullptr;
    FrameTicker *_ticker;
    double _t = 0;
    double _smallT = -1;  // the glow's t and the widget's size in device pixels
    QSize _smallFor;      // that _small was drawn for
    QImage _small;
};

// The window's pixels under w as the widgets beneath w have just painted them in this pass, for
// use in w's paintEvent before w paints: p must be w's painter on the window's backing store and
// the pass must repaint all of w. Otherwise (rendering into some other picture, part of w left out
// of the pass, a backing store that is not an image, a scale that is not a whole number) a null
// image. The image shares the backing store's memory: copy it to keep it beyond this paint.
QImage pixelsBeneath(const QWidget &w, QPainter &p, const QPaintEvent &event);

// Lets a small widget that animates by itself over translucent widgets repaint alone. Whenever a
// translucent widget repaints, Qt first paints every widget beneath it: for a live dot on a card,
// the glow, the list, the grid and the card, all for a 15-pixel square, a dozen times a second.
// Here a frame of the owner's own animation is painted over a copy of what lies beneath it, taken
// from the window's backing store the last time the widgets beneath painted all of the owner's
// area, with the owner marked opaque for that one pass so that Qt paints nothing under it. If
// something beneath repaints in that same pass, the copy just painted is stale: the next pass then
// paints the owner the ordinary way and takes a fresh copy. What lies beneath means the owner's
// ancestors and the widgets named by setAlsoBeneath; a sibling under it would not be seen. The
// owner's area is its mask when it has one (the copy is kept for the mask's rectangles only),
// otherwise its rectangle. Without a backing store of plain pixels at a whole-number scale (or with
// part of the area left out of the last ordinary pass), every frame is an ordinary repaint.
class OwnFrames : public QObject {
    Q_OBJECT
public:
    explicit OwnFrames(QWidget *owner);
    // Instead of owner->update() for a frame of the owner's own animation.
    void update();
    // First thing in the owner's paintEvent, with its painter and the event.
    void paintBackdrop(QPainter &p, const QPaintEvent &event);
    // True while a copy of all that lies beneath is kept (the next frame can be painted alone).
    bool hasCopy() const;
    // Widgets other than the owner's ancestors whose paints change what lies beneath the owner.
    void setAlsoBeneath(const std::vector<QWidget *> &widgets);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class OwnPassEnds;
    struct Piece {
        QRect rect;     // a rectangle of the owner's area, in the owner's coordinates
        QImage pixels;  // what lies beneath it, in device pixels; null while unknown
    };
    void watchAncestors();
    void forget();      // drops the copy and ends a pending pass of the owner's own
    void endOwnPass();  // once the paint pass that painted the owner is over
    QRegion area() const;
    QPoint positionInWindow() const;
    QWidget *_owner;
    std::vector<QPointer<QWidget>> _ancestors;
    std::vector<QPointer<QWidget>> _alsoBeneath;
    std::vector<Piece> _pieces;
    QRegion _copyArea;      // the area the pieces were cut from
    QPoint _copyAt;         // where the owner was in its window then
    bool _ownPass = false;  // the owner is marked opaque until the pass that paints it ends
    bool _endPosted = false;
    bool _beneathRepainted = false;  // something beneath painted during that pass
};

}  // namespace tamsel

namespace tamsel {

// Runs paint on a thread of the global thread pool and waits until it is done. The raster engine
// hands a fill of 96 spans or more to that pool in pieces and waits for them, unless it already
// runs on one of the pool's threads; an antialiased stroke a few dozen pixels long is such a fill
// whatever its rows, so a picture of many strokes repainted every frame costs dozens of hand-overs
// per frame on the UI thread and one here, with the same pixels. paint may only use pictures
// (QImage) and data that no other thread touches meanwhile, and draws no text (fonts belong to the
// UI thread). Nothing else may wait on the UI thread from the pool.
void paintOnPoolThread(const std::function<void()> &paint);

}  // namespace tamsel
