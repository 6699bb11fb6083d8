/*
 * Shows short messages one after another in a box near the bottom of a window. showNotice() finds
 * the window's host and post() queues the text; showNext() then moves the front of the queue into
 * _current, places and shows the host, and sets a timer that calls showNext() again, until an
 * empty queue hides it. Repositioning and painting happen only while _current is set. The host
 * filters events of its window and of the registered controls, so that it can follow their
 * movements.
 */
#include "ui/notices.h"

#include "ui/accessibility.h"
#include "ui/per_window.h"
#include "ui/theme.h"
#include "ui/window_timing.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tamsel {

namespace {
constexpr int kSideMargin = 15;
constexpr int kPadH = 16;
constexpr int kPadV = 14;
constexpr int kKeepClearGap = 8;
}  // namespace

NoticeStyle defaultNoticeStyle() { return {QColor::fromRgb(palette::night), 12, withOpacity(palette::violet, 0.3)}; }

// The border's alpha of 0 makes paintEvent() skip the outline.
NoticeStyle successNoticeStyle() { return {QColor::fromRgb(0xFF4CAF50), 10, QColor(Qt::transparent)}; }

void showNotice(QWidget *anyWidgetInWindow, const QString &text) {
    showNotice(anyWidgetInWindow, text, defaultNoticeStyle());
}

void showNotice(QWidget *anyWidgetInWindow, const QString &text, const NoticeStyle &style) {
    if (!anyWidgetInWindow) return;
    NoticeHost::of(anyWidgetInWindow)->post(text, style);
}

NoticeHost *NoticeHost::of(QWidget *w) { return perWindow<NoticeHost>(w); }

NoticeHost::NoticeHost(QWidget *window) : QWidget(window) {
    installUiAccessibility();
    // Clicks on a notice go to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
    window->installEventFilter(this);
    hide();
}

void NoticeHost::post(const QString &text, const NoticeStyle &style) {
    _queue.push_back(Notice{text, style});
    // While a notice is up, the timer fetches the next one: three posted together on an idle host
    // appear at 0, 4 and 8 s, and the host hides at 12 s.
    if (!_current) showNext();
}

void NoticeHost::setBottomMargin(int pixels) {
    _bottomMargin = pixels;
    if (_current) place();
}

void NoticeHost::showNext() {
    _timer.cancel();
    if (_queue.empty()) {
        _current.reset();
        hide();
        return;
    }
    _current = std::make_unique<Notice>(std::move(_queue.front()));
    _queue.pop_front();
    // Screen readers read a notification out when it is shown; one that follows another while the
    // host stays up is reported as shown again.
    const bool wasShown = isVisible();
    updateAccessibleName(this, _current->text);
    place();
    show();
    if (wasShown) reportShown(this);
    raise();
    update();
    _timer = timingOf(this).scheduler->singleShot(kDuration, [this] { showNext(); });
}

void NoticeHost::place() {
    QWidget *window = parentWidget();
    // In a window 400 px wide the box is 370 wide, unless kContentMaxWidth is smaller, and its
    // text wraps at 338.
    const int width = std::min(window->width() - 2 * kSideMargin, kContentMaxWidth);
    const QFontMetrics fm(textFont(13));
    const QRect textRect =
        fm.boundingRect(QRect(0, 0, width - 2 * kPadH, 10000), Qt::TextWordWrap, _current ? _current->text : QString());
    const int height = textRect.height() + 2 * kPadV;
    QRect box((window->width() - width) / 2, window->height() - _bottomMargin - height, width, height);
    // Up past every control to keep clear that it would cover, nearest first.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QPointer<QWidget> &w : _keepClear) {
            // mapTo() needs the window to be an ancestor of w, so a control that now sits in
            // another window is skipped.
            if (!w || !w->isVisible() || w->window() != window) continue;
            const QRect clear(w->mapTo(window, QPoint(0, 0)), w->size());
            if (!clear.intersects(box)) continue;
            // A QRect's bottom is its last row inside, so above a control that starts at row 700
            // the box ends at row 692. Each move takes the box further up, and passes stop once it
            // reaches the window's top, so the loop ends.
            box.moveBottom(clear.top() - kKeepClearGap);
            moved = box.top() > 0;
        }
    }
    setGeometry(box);
}

void NoticeHost::keepClearOf(QWidget *w) {
    if (!w) return;
    std::erase_if(_keepClear, [](const QPointer<QWidget> &p) { return !p; });
    if (std::find(_keepClear.begin(), _keepClear.end(), w) != _keepClear.end()) return;
    _keepClear.emplace_back(w);
    w->installEventFilter(this);
    if (_current) place();
}

QColor NoticeHost::textColour() const {
    return _current ? readableTextOn(_current->style.background) : QColor(Qt::white);
}

bool NoticeHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched != parentWidget() && _current) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            default:
                break;
        }
        return false;
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize && _current) place();
    // Qt stacks a new child on top of its siblings, so without this it would lie over the notice.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && _current) raise();
    return false;
}

void NoticeHost::paintEvent(QPaintEvent *) {
    if (!_current) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px outline on pixel centres, within the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, _current->style.radius, _current->style.radius);
    p.fillPath(path, _current->style.background);
    if (_current->style.border.alpha() > 0) {
        p.setPen(QPen(_current->style.border, 1));
        p.drawPath(path);
    }
    p.setPen(textColour());
    // Font and padding must match those in place(), or the text wraps differently from the height
    // measured there.
    p.setFont(textFont(13));
    p.drawText(rect().adjusted(kPadH, kPadV, -kPadH, -kPadV), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               _current->text);
}

}  // namespace tamsel
