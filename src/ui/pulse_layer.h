#pragma once
// The pulsing dots that mark something live, and the one layer per screen that paints them all.
//
// Threading: UI thread only.

#include "ui/effects.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <vector>

namespace tamsel {

class FrameTicker;

class PulseLayer;

// A small pulsing dot that marks something live on a widget (its owner): a dot of diameter d with a
// halo that grows from d to 3d while fading out, every 1400 ms, in a 3d x 3d square placed in the
// owner's coordinates like a child widget. The dot is no widget of its own: the PulseLayer of the
// nearest ancestor that has one paints it with every other dot there, so a frame of all the dots of
// a screen is one paint. An owner without such an ancestor gets a layer of its own when the dot is
// first shown. All dots of a layer pulse in step.
class PulsingDot : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCycle{1400};
    // The halo grows 2 d in 1.4 s: under a pixel per frame at this rate for the small dots in use.
    static constexpr int kFramesPerSecond = 12;

    PulsingDot(QColor colour, qreal diameter, QWidget *owner = nullptr);
    ~PulsingDot() override;
    void setColour(QColor colour);
    QColor colour() const { return _colour; }
    qreal diameter() const { return _diameter; }
    QWidget *owner() const { return _owner; }

    // The square, in the owner's coordinates.
    void move(int x, int y) { move(QPoint(x, y)); }
    void move(QPoint topLeft);
    QPoint pos() const { return _pos; }
    QSize size() const { return {_side, _side}; }
    int width() const { return _side; }
    int height() const { return _side; }
    QRect geometry() const { return {_pos, size()}; }
    // Shown by default; painted while shown and its owner is visible.
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isHidden() const { return _hidden; }

    PulseLayer *layer() const;
    // The pulse's phase 0..1 (the layer's); 0 before the dot is painted by one.
    double t() const;
    FrameTicker *ticker() const;

    struct Halo {
        qreal diameter;
        qreal opacity;
    };
    // The halo at t: diameter d + 2 d t, opacity (1 - t) * 0.4.
    static Halo haloAt(qreal diameter, double t);
    // Paints the dot at phase t with its square's top left corner at origin.
    void paint(QPainter &p, QPoint origin, double t);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PulseLayer;
    void attach();  // to the layer that paints it now
    void changed();
    const QPixmap &dotPicture(qreal dpr);
    QWidget *_owner;
    QPointer<PulseLayer> _layer;
    QColor _colour;
    qreal _diameter;
    int _side;
    QPoint _pos;
    bool _hidden = false;
    QPixmap _dotPicture;
    QColor _dotPictureColour;
};

// One widget over a screen (its host) that paints every PulsingDot on the host's descendants: it
// covers the dots' squares only (a mask), each clipped to what its owner shows (a dot scrolled out
// of a list is not painted over the list's neighbours), and animates them through one FrameTicker
// and its own frames (OwnFrames), so a frame is one paint event whatever the number of dots. The
// layer stacks above the host's children that exist when it is installed; raise a child over it
// where that child should cover the dots.
class PulseLayer : public QWidget {
    Q_OBJECT
public:
    // The layer of host, made on first call.
    static PulseLayer *installOn(QWidget *host);
    // The layer of the nearest of w and its ancestors that has one, or null.
    static PulseLayer *of(const QWidget *w);

    QWidget *host() const { return _host; }
    double t() const { return _t; }
    FrameTicker *ticker() const { return _ticker; }
    OwnFrames *frames() const { return _frames; }
    // The dots painted now (shown, with something of them inside their owners' view).
    int paintedDots() const { return static_cast<int>(_placed.size()); }
    // A frame at phase t: what the ticker does on each frame.
    void frame(double t);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PulsingDot;
    explicit PulseLayer(QWidget *host);
    void add(PulsingDot *dot);
    void remove(PulsingDot *dot);
    void relayoutLater();
    void relayout();
    struct Placed {
        QPointer<PulsingDot> dot;
        QPoint origin;  // the square's top left corner, in the layer's coordinates
    };
    QWidget *_host;
    std::vector<QPointer<PulsingDot>> _dots;
    std::vector<Placed> _placed;
    std::vector<QPointer<QWidget>> _watched;  // the owners and their ancestors below the host
    OwnFrames *_frames;
    FrameTicker *_ticker;
    double _t = 0;
    bool _relayoutPosted = false;
};

}  // namespace tamsel
