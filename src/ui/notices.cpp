#include "ui/notices.h"

#include "ui/accessibility.h"
#include "ui/per_window.h"
#include "ui/theme.h"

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
}  // namespace

NoticeStyle defaultNoticeStyle() { return {QColor::fromRgb(palette::night), 12, withOpacity(palette::violet, 0.3)}; }

NoticeStyle successNoticeStyle() { return {QColor::fromRgb(0xFF4CAF50), 10, QColor(Qt::transparent)}; }

void showNotice(QWidget *anyWidgetInWindow, const QString &text) {
    showNotice(anyWidgetInWindow, text, defaultNoticeStyle());
}

void showNotice(QWidget *anyWidgetInWindow, const QString &text, const NoticeStyle &style) {
    if (!anyWidgetInWindow) return;
    NoticeHost::of(anyWidgetInWindow)->post(text, style);
}

NoticeHost *NoticeHost::of(QWidget *w) { return perWindow<NoticeHost>(w); }

NoticeHost::NoticeHost(QWidget *window) : QWidget(window), _scheduler(systemScheduler()) {
    installUiAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
    window->installEventFilter(this);
    hide();
}

void NoticeHost::post(const QString &text, const NoticeStyle &style) {
    _queue.push_back(Notice{text, style});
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
    _timer = _scheduler->singleShot(kDuration, [this] { showNext(); });
}

void NoticeHost::place() {
    QWidget *window = parentWidget();
    const int width = std::min(window->width() - 2 * kSideMargin, kContentMaxWidth);
    const QFontMetrics fm(textFont(13));
    const QRect textRect =
        fm.boundingRect(QRect(0, 0, width - 2 * kPadH, 10000), Qt::TextWordWrap, _current ? _current->text : QString());
    const int height = textRect.height() + 2 * kPadV;
    setGeometry((window->width() - width) / 2, window->height() - _bottomMargin - height, width, height);
}

bool NoticeHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && _current) place();
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && _current) raise();
    return false;
}

void NoticeHost::paintEvent(QPaintEvent *) {
    if (!_current) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, _current->style.radius, _current->style.radius);
    p.fillPath(path, _current->style.background);
    if (_current->style.border.alpha() > 0) {
        p.setPen(QPen(_current->style.border, 1));
        p.drawPath(path);
    }
    p.setPen(Qt::white);
    p.setFont(textFont(13));
    p.drawText(rect().adjusted(kPadH, kPadV, -kPadH, -kPadV), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               _current->text);
}

}  // namespace tamsel
