#pragma once
// Floating notices at the bottom of a window. Each shows for 4 s; notices queue and appear one at
// a time, in the order they were posted. One NoticeHost per top-level window, created on first use.
// Screen readers read each notice out as it appears (the host is a notification named by its text).
// The text is white on dark fills and dark on light ones, so it reads at a contrast of 4.5:1 or
// more on every fill; a notice moves up out of the way of the controls it must keep clear of (the
// player bars).
//
// Threading: UI thread only.

#include "platform/clock.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <memory>
#include <vector>

namespace tamsel {

struct NoticeStyle {
    QColor background;
    qreal radius;
    QColor border;  // transparent: no outline
};

// The app's default notice: night, corners 12, a thin violet outline at opacity 0.3.
NoticeStyle defaultNoticeStyle();
// The confirmation after copying a track: green, corners 10, no outline.
NoticeStyle successNoticeStyle();

// Shows text in the window of anyWidgetInWindow (after the notices already queued there).
// Does nothing when the widget is null.
void showNotice(QWidget *anyWidgetInWindow, const QString &text);
void showNotice(QWidget *anyWidgetInWindow, const QString &text, const NoticeStyle &style);

class NoticeHost : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kDuration{4000};

    // The host of w's top-level window.
    static NoticeHost *of(QWidget *w);

    void post(const QString &text, const NoticeStyle &style);
    // The notice on screen, or an empty text.
    QString currentText() const { return _current ? _current->text : QString(); }
    int queued() const { return static_cast<int>(_queue.size()); }
    // Distance of the notice's lower edge from the window's bottom (e.g. above a navigation bar).
    void setBottomMargin(int pixels);
    int bottomMargin() const { return _bottomMargin; }
    // Keeps notices clear of w (in this window): while w is shown, a notice that would cover it is
    // placed above it. Registering twice is harmless; w may go away at any time.
    void keepClearOf(QWidget *w);
    // The colour the current notice's text is drawn in.
    QColor textColour() const;
    // Tests run the 4 s in virtual time.

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    template <class U>
    friend U *perWindow(QWidget *);
    explicit NoticeHost(QWidget *window);
    struct Notice {
        QString text;
        NoticeStyle style;
    };
    void showNext();
    void place();

    std::deque<Notice> _queue;
    std::unique_ptr<Notice> _current;
    TimerHandle _timer;
    int _bottomMargin = 16;
    std::vector<QPointer<QWidget>> _keepClear;
};

}  // namespace tamsel
