/*
 * Counts paint events through an event filter on the application object and writes the totals to a
 * file. A paint only raises counters and sets _dirty; the sorting and writing wait for a
 * one-second timer, which skips its turn while nothing was painted. The time of the first visible
 * paint is worked out from the kernel's record of the process start.
 */
#include "app/paint_census.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

namespace tamsel {

namespace {

// Milliseconds since this process started (the kernel's start time has clock-tick resolution).
qint64 msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Field 22 (starttime) counts from the closing parenthesis of the command name (field 2).
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The list starts at field 3, so field 22 has index 19 and at least 20 entries are needed. The
    // last parenthesis is searched for because a command name may itself contain some.
    if (fields.size() < 20) return -1;
    // The start time is in clock ticks since boot: at 100 ticks per second, 12345 means 123.45 s.
    const double startSeconds = fields[19].toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    // The boot-time clock also counts time spent suspended, as the kernel's start time does;
    // CLOCK_MONOTONIC would leave it out.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowSeconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    return static_cast<qint64>((nowSeconds - startSeconds) * 1000);
}

}  // namespace

void PaintCensus::installFromEnvironment(const std::shared_ptr<Scheduler> &scheduler) {
    const QString path = qEnvironmentVariable("TAMSEL_PAINT_COUNT");
    if (path.isEmpty() || !QCoreApplication::instance()) return;
    // Makes later calls do nothing, so paints are not counted twice by a second filter.
    static PaintCensus *census = nullptr;
    if (census) return;
    census = new PaintCensus(path, scheduler, QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(census);
}

PaintCensus::PaintCensus(QString path, const std::shared_ptr<Scheduler> &scheduler, QObject *parent)
    : QObject(parent), _path(std::move(path)) {
    _timer = scheduler->periodic(Millis(1000), [this] {
        if (_dirty) write();
    });
}

QString PaintCensus::keyOf(const QObject *widget) {
    QString key = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) key += QLatin1Char('/') + widget->objectName();
    return key;
}

bool PaintCensus::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        // A failed reading returns -1, which leaves the field negative, so the next visible paint
        // tries again.
        if (_firstPaintMs < 0 && static_cast<QWidget *>(watched)->isVisible()) _firstPaintMs = msSinceProcessStart();
        ++_counts[keyOf(watched)];
        ++_total;
        _dirty = true;
    }
    return false;
}

void PaintCensus::write() {
    _dirty = false;
    if (_path.isEmpty()) return;
    std::vector<std::pair<int, QString>> rows;
    rows.reserve(_counts.size());
    for (auto it = _counts.cbegin(); it != _counts.cend(); ++it) rows.emplace_back(it.value(), it.key());
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QByteArray out;
    out += "first-paint-ms " + QByteArray::number(_firstPaintMs) + '\n';
    out += "total " + QByteArray::number(_total) + '\n';
    for (const auto &[count, key] : rows) out += QByteArray::number(count) + ' ' + key.toUtf8() + '\n';
    // Written beside and renamed over, so a reader never sees half a file (no sync: it is a count).
    const QString part = _path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(out);
    file.close();
    // POSIX rename() replaces an existing target, whereas QFile::rename() refuses to.
    std::rename(QFile::encodeName(part).constData(), QFile::encodeName(_path).constData());
}

}  // namespace tamsel
