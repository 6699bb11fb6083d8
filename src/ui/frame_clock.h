#pragma once
// Animation time for widgets. Each top-level window has one FrameClock; widgets animate through a
// FrameTicker bound to them. The clock's timer runs only while at least one ticker is started, its
// widget is visible and the window is shown, exposed and not minimised: a hidden or minimised
// window costs no wake-ups and no painting. Each ticker has its own frame-rate cap, so a slow
// animation (a drifting glow) repaints a few times per second while a small pulsing dot runs
// smoothly; the clock's timer runs at the rate of its fastest ticker.
//
// Threading: UI thread only.

#include "ui/window_timing.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

namespace tamsel {

class FrameTicker;

class FrameClock : public QObject {
    Q_OBJECT
public:
    // The clock of w's top-level window, created on first use and owned by that window.
    static FrameClock *of(QWidget *w);

    // True while the timer runs (a ticker is attached and the window can be seen).
    bool isRunning() const;
    // True when the window is shown, exposed and not minimised.
    bool windowCanBeSeen() const;
    int attachedTickers() const { return static_cast<int>(_tickers.size()); }
    // Milliseconds between frames while running: the period of the fastest attached ticker.
    int intervalMs() const;
    // While the clock serves its tickers: true when the ticker of one of w's ancestors has had a
    // frame in this round, so that what lies beneath w is about to repaint. Tickers of ancestors are
    // served before those of their descendants.
    bool framedAncestorOf(const QWidget *w) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <class U>
    friend U *perWindow(QWidget *);
    explicit FrameClock(QWidget *window);
    friend class FrameTicker;
    void attach(FrameTicker *ticker);
    void detach(FrameTicker *ticker);
    void update();  // starts or stops the timer to match the window and the tickers
    void tick();
    void watchWindowHandle();

    QWidget *_window;
    TimerHandle _timer;
    int _interval = 0;  // of the running timer
    QPointer<QWindow> _handle;
    std::vector<FrameTicker *> _tickers;
    bool _ticking = false;
    std::vector<QPointer<QWidget>> _framed;  // owners that had a frame in the round being served
};

// An animation time base of one widget. While started, onFrame runs with the time since start()
// on frames of the window's clock, at most maxFps times per second, and only while the owner is
// visible in a window that can be seen and some of it is not covered (an owner scrolled out of its
// view or under an opaque sibling, such as a sheet over the page, gets no frames). Destroyed with its owner (it is the
// owner's child).
class FrameTicker : public QObject {
    Q_OBJECT
public:
    using Millis = std::chrono::milliseconds;
    FrameTicker(QWidget *owner, std::function<void(Millis elapsed)> onFrame, int maxFps = 60);
    ~FrameTicker() override;

    void start();  // restarts the elapsed time
    void stop();
    bool isStarted() const { return _started; }
    // True while frames are being delivered (started, owner visible, window seen).
    bool isTicking() const { return _clock != nullptr && _clock->isRunning(); }
    Millis elapsed() const;
    int maxFps() const { return _maxFps; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class FrameClock;
    void reattach();
    bool deliver();  // true when the owner had a frame

    QWidget *_owner;
    std::function<void(Millis)> _onFrame;
    int _maxFps;
    bool _started = false;
    const Clock *_time = nullptr;  // of the owner's window, taken at start()
    Millis _startedAt{0};
    qint64 _lastFrameMs = -1;
    QPointer<FrameClock> _clock;
};

}  // namespace tamsel
