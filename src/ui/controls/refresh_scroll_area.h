#pragma once
// A vertical scroll area with pull-to-refresh. Pulling past the top starts a refresh: by dragging
// the content down with the mouse while the list is at its top, or by scrolling up further with a
// wheel or touchpad. A disc with a violet arc follows the pull and spins until the refresh
// operation completes. A press becomes a pull once it has moved down by the platform's drag
// distance; the control under it is then let go without a tap, and the release is not a click.
//
// Time: a wheel pull that stops short of the trigger springs back kWheelSettle after its last
// step, on the scheduler it is given.
//
// Keyboard: the area is no Tab stop of its own; a control inside it that gets focus other than by
// a click is scrolled into view, clear of the window's navigation bar where that covers the
// area's bottom. Page and arrow keys that the focused control leaves alone scroll the list.
//
// Threading: UI thread only.

#include "platform/clock.h"

#include <QCoroTask>
#include <QScrollArea>

#include <functional>
#include <memory>

namespace tamsel {

class Spinner;

class RefreshScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // How far (logical pixels of indicator travel) a pull must go to refresh.
    static constexpr qreal kTrigger = 70;
    static constexpr Millis kWheelSettle{300};
    // Width of the (slim) vertical scroll bar, reserved beside the content.
    static constexpr int kScrollBarWidth = 8;

    explicit RefreshScrollArea(std::shared_ptr<Scheduler> scheduler, QWidget *parent = nullptr);
    ~RefreshScrollArea() override;

    void setOnRefresh(std::function<QCoro::Task<>()> onRefresh) { _onRefresh = std::move(onRefresh); }
    // Called with the content's width whenever the area's width changes; the owner lays the
    // content out for it.
    void setOnViewportWidth(std::function<void(int)> onWidth) { _onWidth = std::move(onWidth); }

    bool isRefreshing() const { return _refreshing; }
    qreal pull() const { return _pull; }
    // Starts a refresh as a completed pull does (nothing while one runs).
    void startRefresh();
    // Scrolls so that w (a widget inside the area) can be seen whole, clear of bottomCover().
    void scrollIntoView(QWidget *w);
    // How much of the viewport's bottom the window's navigation bar covers (0 without one).
    int bottomCover() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void finishRefresh();
    bool atTop() const;
    bool ownsWidget(QObject *object) const;
    void setPull(qreal pull);
    void placeIndicator();

    std::function<QCoro::Task<>()> _onRefresh;
    std::function<void(int)> _onWidth;
    std::shared_ptr<Scheduler> _scheduler;
    Spinner *_indicator;
    bool _refreshing = false;
    qreal _pull = 0;
    bool _pressed = false;
    bool _dragPulling = false;
    qreal _pressY = 0;
    QPointF _pressAt;  // global position of the press
    TimerHandle _wheelSettle;
};

}  // namespace tamsel
