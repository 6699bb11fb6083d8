#pragma once
// A count of paint events per widget, for benchmarks: off unless TAMSEL_PAINT_COUNT names a file.
// While on, an application-wide event filter counts every paint event by the painted widget's
// class and object name, and once a second (only when something changed) the file is rewritten:
//
//   first-paint-ms 184        time from process start to the first paint of a window on screen
//                             (a hidden widget painted off screen, as by grab(), does not count)
//   total 5230
//   2410 tamsel::AnimatedGlowBackground
//   ...
//
// Threading: UI thread only.

#include "platform/clock.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace tamsel {

class PaintCensus : public QObject {
    // No signals or slots: no meta-object of its own.
public:
    // Installs the census on the application when TAMSEL_PAINT_COUNT is set; otherwise nothing.
    static void installFromEnvironment(const std::shared_ptr<Scheduler> &scheduler);

    PaintCensus(QString path, const std::shared_ptr<Scheduler> &scheduler, QObject *parent = nullptr);

    qint64 total() const { return _total; }
    // The key a widget is counted under: its class name, then "/objectName" when it has one.
    static QString keyOf(const QObject *widget);
    // Writes the file now (the timer does it once a second after a change).
    void write();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString _path;
    QHash<QString, int> _counts;
    qint64 _total = 0;
    qint64 _firstPaintMs = -1;
    bool _dirty = false;
    TimerHandle _timer;
};

}  // namespace tamsel
