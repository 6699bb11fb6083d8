#pragma once
// Drag to dismiss for a bottom sheet's content. Pulling the content down past its top moves the
// sheet down (a pull of a pixels moves the drag value by a / 320, 0..1, and the sheet by
// drag × 320 px); letting go lower than 140 px closes the sheet (the BottomSheet that holds it),
// otherwise the sheet springs back with an ease-out-back curve in drag × 240 ms.
//
// Pulls come from three sources:
// - a mouse drag on parts of the sheet that take no clicks themselves (presses pass up to here);
//   while the scroll area is scrolled down, a downward drag first scrolls it back to its top and
//   only the rest pulls the sheet; an upward drag lifts the sheet first, then scrolls;
// - wheel and touchpad scrolling up over the scroll area while it is at its top (a touchpad's
//   scroll end, or a short pause after the last wheel step, is the release);
// - the same on a sheet without a scroll area (its parts do not scroll).
//
// Threading: UI thread only.

#include "platform/clock.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class QAbstractScrollArea;

namespace tamsel {

class FrameTicker;

// The drag rule without a widget.
namespace dismiss {
inline constexpr double kTravel = 320;      // px for the full drag value
inline constexpr double kCloseBelow = 140;  // px
inline constexpr std::chrono::milliseconds kSpringFull{240};
// Wheel steps carry no distance of their own: one step of 120 (a notch) pulls this far.
inline constexpr double kWheelNotchPx = 40;

// The drag value after the content was pulled down past its top by a further a > 0 pixels.
double afterOverscroll(double drag, double a);
enum class Release { nothing, close, springBack };
Release onRelease(double drag);
std::chrono::milliseconds springDuration(double drag);
// The ease-out-back curve (overshoots slightly above 1 before settling at 1).
double easeOutBack(double x);
}  // namespace dismiss

class DismissibleSheet : public QWidget {
    Q_OBJECT
public:
    // content: the sheet's panel (ownership passes). scrollArea: the panel's scrolling part, or none.
    DismissibleSheet(QWidget *content, QAbstractScrollArea *scrollArea = nullptr, QWidget *parent = nullptr);

    QWidget *content() const { return _content; }
    double drag() const { return _dragC; }
    bool isSpringing() const;

    // A pull of the content past its top by a pixels (a > 0); anything else is not handled.
    // Returns whether the pull was taken.
    bool _onScrollNotification(double a);
    // The pointer let go (or the gesture was cancelled).
    void _restartWheelEnd();
    void _finishDrag();

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void dismissed();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDrag(double value);
    void place();
    void onSpringFrame(std::chrono::milliseconds elapsed);
    void pullBy(double dy);  // a mouse move of dy (down positive)

    QWidget *_content;
    QPointer<QAbstractScrollArea> _scroll;
    QPointer<QWidget> _viewport;
    double _dragC = 0;
    double _springFrom = 0;
    FrameTicker *_spring;
    TimerHandle _wheelEnd;
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressAt;
    double _lastY = 0;
};

}  // namespace tamsel
