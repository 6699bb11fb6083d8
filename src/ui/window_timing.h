#pragma once
// The time of the widgets of a window. Widgets that animate or wait without a service of their own
// (the frame clock, notices, the hold control, a sheet's wheel) take their Clock and Scheduler from
// their top-level window: what setWindowTiming gave that window, else the program's, which the
// composition root sets once at start. A test gives its window virtual time and steps every
// animation and time-out of the widgets in it.
//
// Threading: UI thread only.

#include "platform/clock.h"

#include <memory>

class QWidget;

namespace tamsel {

struct Timing {
    const Clock *clock = nullptr;
    std::shared_ptr<Scheduler> scheduler;
};

// The program's time, for windows without their own. Set once by the composition root.
void setProgramTiming(Timing timing);
// Gives the window of w a time of its own, for the timers its widgets start from now on; it goes
// with the window.
void setWindowTiming(QWidget *w, Timing timing);
// The time of w's window. Without a window time and a program time the program cannot run: fatal.
Timing timingOf(const QWidget *w);

}  // namespace tamsel
