#pragma once
// The two views of a station's listener trend, both in the station's art colour:
// - Sparkline: a small filled line over the full width, 34 high; with fewer than 2 samples the
//   text "Trend wird gesammelt …" instead.
// - TrendTableSheet: the content of a bottom sheet 72 % of the window high that lists every sample
//   newest first with its time, a bar and the count, under a summary line (minimum, maximum,
//   average). Rows are painted only where they are seen.
// Both read the samples they are given (oldest first) and keep no other state.
//
// Threading: UI thread only.

#include "live/records.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;
class QListView;

namespace tamsel {

// The thin scroll bar of the sheets' scrolling parts.
inline constexpr const char *kScrollStyle =
    "QAbstractScrollArea { background: transparent; }"
    "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
    "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 3px; min-height: 30px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }";

inline const QString kTrendCollectingText = QStringLiteral("Trend wird gesammelt …");

// ---- view logic ----------------------------------------------------------------------------------

// The line's points in a W x H area: x = W / (n - 1) * i, y = H - listeners / M * (H - 2) - 1,
// M the largest count but at least 1. Empty for fewer than 2 samples.
std::vector<QPointF> sparkPoints(const std::vector<ListenerSample> &samples, QSizeF size);

// Paints the filled line (fewer than 2 samples: nothing) into a W x H area at the origin.
class SparkPainter {
public:
    SparkPainter(const std::vector<ListenerSample> &samples, QColor colour) : _samples(samples), _colour(colour) {}
    void paint(QPainter &painter, QSizeF size) const;

private:
    const std::vector<ListenerSample> &_samples;
    QColor _colour;
};

struct TrendSummary {
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t average = 0;  // rounded half away from zero
    QString text() const;      // "Min 3 · Max 17 · Ø 10"
};
TrendSummary trendSummary(const std::vector<ListenerSample> &samples);

struct TrendRow {
    QString time;  // "07:04:09"
    std::int64_t listeners = 0;
    double fraction = 1;  // of the bar column: 1 when all counts are equal, else 0.06..1
};
// Newest first.
std::vector<TrendRow> trendRows(const std::vector<ListenerSample> &samples);

// The local time of day, "HH:MM:SS".
QString trendTime(const QDateTime &time);

// ---- widgets -------------------------------------------------------------------------------------

class Sparkline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    Sparkline(std::vector<ListenerSample> samples, QColor colour, QWidget *parent = nullptr);
    void setSamples(std::vector<ListenerSample> samples, QColor colour);
    const std::vector<ListenerSample> &samples() const { return _samples; }
    bool showsCollectingText() const { return _samples.size() < 2; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<ListenerSample> _samples;
    QColor _colour;
};

class TrendTableSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightShare = 0.72;
    TrendTableSheet(std::vector<ListenerSample> samples, QColor colour, QWidget *parent = nullptr);

    QString summaryText() const { return _summary.text(); }
    const std::vector<TrendRow> &rows() const { return _rows; }
    QListView *list() const { return _list; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<TrendRow> _rows;
    TrendSummary _summary;
    QColor _colour;
    QListView *_list;
};

// Opens the table in a bottom sheet over the window of anyWidgetInWindow (a selection haptic
// first), with drag-down to close on its parts that do not scroll. Returns the table.
TrendTableSheet *openTrendTable(QWidget *anyWidgetInWindow, std::vector<ListenerSample> samples, QColor colour);

}  // namespace tamsel
