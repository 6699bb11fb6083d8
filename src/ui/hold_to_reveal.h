#pragma once
// A press-and-hold control around a piece of content. It looks like its content until the
// listener keeps pressing: from 30 % of the hold a charge ring fills around the content, and when
// the hold has lasted the full time (1.5 s) the control gives a heavy haptic and runs its reveal
// action, once per press. Letting go early, or a press that turns into a drag of whatever
// surrounds the control, drains the ring at the rate it filled. 220 ms after a reveal the ring is
// gone. A press while the ring drains starts again from 0.
//
// Input: a left-button press anywhere on the control (also on transparent parts of the content;
// controls inside the content that take clicks keep them). The press is also passed on to the
// parent, so a surrounding sheet can tell a drag; a move beyond the drag distance cancels the
// hold. With keyboard focus, holding Enter or Return works as a pointer hold. The ring takes no
// input.
//
// Time: progress is read from a Clock and completion and reset are Scheduler timers, so tests run
// a hold in virtual time; the ring repaints on the window's frame clock while it moves.
//
// Lifetime: the control may be destroyed in any phase (charging, draining, waiting for the
// reset); its timers end with it. The reveal action may destroy it.
//
// Threading: UI thread only.

#include "platform/clock.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tamsel {

class FrameTicker;

// The hold's progress over time, without a widget: 0..1, forwards while pressed, backwards at the
// same rate after an early release.
class HoldCharge {
public:
    enum class Phase { rest, charging, draining, revealed };

    explicit HoldCharge(Millis holdDuration = Millis(1500)) : _hold(holdDuration) {}

    // A press: from any phase, charging from 0.
    void press(Millis now);
    // Release or cancel: charging turns into draining from the present value; otherwise nothing.
    void release(Millis now);
    // The progress reached 1 while charging: revealed (stays full until reset()).
    void complete();
    // Back at rest, progress 0 at once.
    void reset();

    double progress(Millis now) const;
    Phase phase(Millis now) const;
    Millis holdDuration() const { return _hold; }

private:
    Millis _hold;
    Phase _phase = Phase::rest;
    Millis _since{0};  // start of the present movement
    double _from = 0;  // value at _since
};

class HoldToReveal : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kHoldDuration{1500};
    static constexpr double kRingStart = 0.3;
    static constexpr Millis kResetDelay{220};

    // child: the content (ownership passes to the control, which takes the child's size).
    HoldToReveal(QWidget *child, std::function<void()> onReveal, const Clock &clock,
                 std::shared_ptr<Scheduler> scheduler, QWidget *parent = nullptr);
    ~HoldToReveal() override;

    QWidget *child() const { return _child; }
    double progress() const;
    HoldCharge::Phase phase() const;
    // The ring's progress, (v - 0.3) / 0.7; none while v is 0.3 or less (no ring drawn).
    std::optional<double> ringProgress() const;
    static std::optional<double> ringProgressFor(double holdProgress);
    int reveals() const { return _reveals; }

    // The control's input, as the pointer and keys drive it (tests call them directly).
    void _start();
    void _end(bool cancelled);

    // The corner radius of the keyboard focus outline around the content.
    void setFocusRadius(qreal radius) { _focusRadius = radius; }

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Ring;
    Millis now() const;
    void _onStatus();
    void _onTick();

    QWidget *_child;
    Ring *_ring;
    std::function<void()> _onReveal;
    const Clock *_clock;
    std::shared_ptr<Scheduler> _scheduler;
    HoldCharge _charge{kHoldDuration};
    bool _fired = false;
    bool _pointerDown = false;
    bool _keyDown = false;
    QPointF _pressAt;
    TimerHandle _completion;
    TimerHandle _reset;
    FrameTicker *_ticker;
    int _reveals = 0;
    qreal _focusRadius = 0;
};

}  // namespace tamsel
