#pragma once
// The programme panel ("SENDUNGSPLAN": the show on air now and the next show) and the play-history
// panel ("ZULETZT GEHÖRT": the last five tracks of the current station, each with a copy button)
// under the station grid. Both keep no state of their own: the radio tab hands them what to show
// on every rebuild, and they take no space when there is nothing to show. A copy button is named
// by its track ("„Queen – Bohemian Rhapsody“ kopieren").
//
// Threading: UI thread only.

#include "live/records.h"
#include "ui/effects.h"
#include "ui/pulse_layer.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tamsel {

class IconButton;
class PulsingDot;

class SchedulePanel : public QWidget {
    Q_OBJECT
public:
    explicit SchedulePanel(QWidget *parent = nullptr);
    void setShows(const std::optional<ShowSlot> &current, const std::optional<ShowSlot> &next);
    bool isEmpty() const { return !_current && !_next; }
    // Height for the panel's width (0 when empty).
    int heightFor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintLook(QPainter &p);
    std::optional<ShowSlot> _current;
    std::optional<ShowSlot> _next;
    PulsingDot *_dot;
    PaintCache _look;
};

class HistoryPanel : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPanel(QWidget *parent = nullptr);
    // At most the first five entries are shown. onCopy gets the entry's share text.
    void setEntries(const std::vector<TrackPlay> &entries);
    void setOnCopy(std::function<void(const QString &shareText)> onCopy) { _onCopy = std::move(onCopy); }
    bool isEmpty() const { return _entries.empty(); }
    int heightFor() const;
    const std::vector<IconButton *> &copyButtons() const { return _copyButtons; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintLook(QPainter &p);
    void placeButtons();
    std::vector<TrackPlay> _entries;
    std::vector<IconButton *> _copyButtons;
    std::function<void(const QString &)> _onCopy;
    PaintCache _look;
};

}  // namespace tamsel
