/*
 * Draws an arc whose place and length both come from _turn, the fraction of the current second.
 * The ticker sets _turn and asks for a repaint, and paintEvent works the arc out afresh from it.
 * Show and hide events start and stop the ticker.
 */
#include "ui/controls/spinner.h"

#include "ui/accessibility.h"
#include "ui/frame_clock.h"

#include <QPaintEvent>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace tamsel {

namespace {

// A progress bar without a value that is busy: work goes on, how far is not known.
class SpinnerAccessible : public QAccessibleWidget {
public:
    explicit SpinnerAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = true;
        return s;
    }
};

}  // namespace

Spinner::Spinner(qreal diameter, qreal stroke, QColor colour, QWidget *parent)
    : QWidget(parent), _diameter(diameter), _stroke(stroke), _colour(colour) {
    registerAccessible<Spinner>([](QWidget *w) { return new SpinnerAccessible(w); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounded up so that a fractional diameter still fits: 17.5 gives a widget of 18 by 18.
    const int s = static_cast<int>(std::ceil(diameter));
    setFixedSize(s, s);
    _ticker = new FrameTicker(
        this,
        [this](std::chrono::milliseconds elapsed) {
            // The remainder begins the cycle again each second: 1250 ms gives 0.25.
            _turn = (elapsed.count() % 1000) / 1000.0;
            update();
        },
        30);
}

void Spinner::setColour(QColor colour) {
    _colour = colour;
    update();
}

void Spinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_ticker->isStarted()) _ticker->start();
}

void Spinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _ticker->stop();
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0, 0, _diameter, _diameter);
    if (_backdrop.alpha()) {
        p.setPen(Qt::NoPen);
        p.setBrush(_backdrop);
        p.drawEllipse(outer);
    }
    // The pen is centred on the arc's line, so half the stroke is kept free, or the widget's edge
    // would cut it. On a disc the arc is inset by a quarter instead: a diameter of 40 leaves it a
    // box of 20 in the middle.
    const qreal inset = _backdrop.alpha() ? _diameter * 0.25 : _stroke / 2;
    const QRectF arc = outer.adjusted(inset, inset, -inset, -inset);
    QPen pen(_colour, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The arc turns and breathes between a quarter and three quarters of a turn.
    const double span = 90 + 180 * (0.5 - 0.5 * std::cos(2 * M_PI * _turn));
    // drawArc takes sixteenths of a degree, with negative values clockwise. At _turn 0.25 the
    // start is -1440 - 1440 = -2880, nine o'clock, and the span is 180 degrees.
    const int start = static_cast<int>((-_turn * 360 * 16) - 90 * 16);
    p.drawArc(arc, start, static_cast<int>(-span * 16));
}

}  // namespace tamsel
