/*
 * Finds the time for a widget by going to its top-level window and looking for a holder among the
 * window's direct children, with the program's time as the fallback. timingOf() hands out a copy,
 * so a later change reaches only those who ask again.
 */
#include "ui/window_timing.h"

#include <QWidget>

namespace tamsel {

namespace {

Timing &programTiming() {
    static Timing timing;
    return timing;
}

// Keeps a window's time as a child of the window, so it goes with it.
class WindowTimingHolder final : public QObject {
    Q_OBJECT
public:
    WindowTimingHolder(QWidget *window, Timing t) : QObject(window), timing(std::move(t)) {}
    Timing timing;
};

}  // namespace

void setProgramTiming(Timing timing) { programTiming() = std::move(timing); }

void setWindowTiming(QWidget *w, Timing timing) {
    QWidget *window = w->window();
    // A second call changes the holder in place, so a window never gets two from here.
    if (auto *held = window->findChild<WindowTimingHolder *>(QString(), Qt::FindDirectChildrenOnly))
        held->timing = std::move(timing);
    else
        new WindowTimingHolder(window, std::move(timing));
}

Timing timingOf(const QWidget *w) {
    if (w) {
        if (auto *held = w->window()->findChild<WindowTimingHolder *>(QString(), Qt::FindDirectChildrenOnly))
            return held->timing;
    }
    const Timing &program = programTiming();
    if (!program.clock || !program.scheduler) qFatal("No time was given to the program's widgets");
    return program;
}

}  // namespace tamsel

#include "window_timing.moc"
