/*
 * Slides a content widget up from the bottom of a window over a dimmed picture of what lies
 * beneath. One progress value from 0 to 1, moved by the frame ticker, sets both how far the
 * content has risen and how strong the dimming is; closing counts it back down. A second ticker
 * renews the picture. Every close ends in finishClose, reached from the last closing frame or
 * directly from dismiss.
 */
#include "ui/bottom_sheet.h"

#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/keyboard.h"
#include "ui/layer_cover.h"
#include "ui/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tamsel {

BottomSheet *BottomSheet::open(QWidget *anyWidgetInWindow, QWidget *content) {
    return new BottomSheet(anyWidgetInWindow->window(), content);
}

BottomSheet *BottomSheet::containing(QWidget *w) {
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *sheet = qobject_cast<BottomSheet *>(p)) return sheet;
    }
    return nullptr;
}

BottomSheet::BottomSheet(QWidget *window, QWidget *content)
    : QWidget(window), _content(content), _cover(new LayerCover(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Schließen"));
    // Noted before focusFirstControlIn moves the focus, so that finishClose can give it back.
    _previousFocus = QApplication::focusWidget();
    window->installEventFilter(this);
    content->setParent(this);
    setGeometry(window->rect());
    // Qt erases nothing under an opaque widget, so paintEvent has to fill it; the picture is
    // therefore taken before the first show.
    setAttribute(Qt::WA_OpaquePaintEvent);
    snapshotBeneath();
    _ticker = new FrameTicker(
        this, [this](std::chrono::milliseconds e) { onFrame(e); }, 60);
    _backdropTicker = new FrameTicker(
        this,
        [this](std::chrono::milliseconds) {
            snapshotBeneath();
            update();
        },
        kBackdropFps);
    show();
    raise();
    content->show();
    placeContent();
    // On the content's first control, so that a screen reader names where the sheet opened.
    focusFirstControlIn(content, Qt::OtherFocusReason);
    _cover->cover();
    _ticker->start();
    _backdropTicker->start();
}

void BottomSheet::snapshotBeneath() { _beneath = _cover->pictureBeneath(); }

void BottomSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Back from under a layer that covered it: the window beneath may have changed meanwhile.
    if (_cover->isCovering()) snapshotBeneath();
}

// With a sheet 800 high, content 300 high and an eased progress of 0.5, y is 650: the lower half
// still hangs below the edge. At progress 0 the content lies wholly out of sight.
void BottomSheet::placeContent() {
    if (!_content) return;
    const int maxW = std::min(width(), _content->maximumWidth());
    const int w = std::max(std::min(maxW, width()), 0);
    int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
    h = std::clamp(h, _content->minimumHeight(), _content->maximumHeight());
    h = std::clamp(h, 0, height());
    const double c = easeOutCubic(_progress);
    const int y = height() - static_cast<int>(h * c);
    _content->setGeometry((width() - w) / 2, y, w, h);
}

void BottomSheet::onFrame(std::chrono::milliseconds elapsed) {
    const auto duration = _closing ? kCloseDuration : kOpenDuration;
    // Capped at 1 because a late frame can pass the duration: while closing, 150 of 200 ms gives
    // progress 0.25, and 230 ms gives exactly 0.
    const double t = std::min(1.0, elapsed.count() / double(duration.count()));
    _progress = _closing ? 1 - t : t;
    placeContent();
    update();
    if (t < 1) return;
    _ticker->stop();
    if (_closing) finishClose();
}

void BottomSheet::finishClose() {
    _backdropTicker->stop();
    // Uncovering comes before the focus check: a widget still hidden by the cover would fail
    // isVisible and not get the focus back.
    _cover->uncover();
    hide();
    if (_previousFocus && _previousFocus->isVisible()) _previousFocus->setFocus();
    emit closed();
    // Deferred, because this can run inside the sheet's own ticker callback.
    deleteLater();
}

void BottomSheet::dismiss() {
    if (_closing) return;
    _closing = true;
    // Close from wherever the opening got to.
    _ticker->start();
    // A ticker that did not start delivers no frame to finish the close, so it ends here.
    if (!_ticker->isTicking()) {
        _progress = 0;
        finishClose();
    }
}

bool BottomSheet::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) placeContent();
    return QWidget::event(event);
}

bool BottomSheet::focusNextPrevChild(bool next) {
    // The focus moves among the sheet's controls and wraps around.
    const std::vector<QWidget *> chain = controlsIn(this);
    // True even with nothing to focus: false would pass the Tab key on to the parent widgets.
    if (chain.empty()) return true;
    QWidget *current = QApplication::focusWidget();
    auto it = std::find(chain.begin(), chain.end(), current);
    QWidget *target = nullptr;
    if (it == chain.end()) {
        target = next ? chain.front() : chain.back();
    } else if (next) {
        target = (it + 1 == chain.end()) ? chain.front() : *(it + 1);
    } else {
        target = (it == chain.begin()) ? chain.back() : *(it - 1);
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void BottomSheet::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawPixmap(0, 0, _beneath);
    p.fillRect(rect(), withOpacity(palette::black, kBackdropOpacity * easeOutCubic(_progress)));
}

void BottomSheet::mousePressEvent(QMouseEvent *event) {
    // A press that the content ignores arrives here too, so its position decides.
    if (!_content || !_content->geometry().contains(event->position().toPoint())) dismiss();
}

void BottomSheet::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // What lies beneath is laid out for the new size once its own resize has run.
        QTimer::singleShot(0, this, [this] {
            snapshotBeneath();
            update();
        });
        placeContent();
    }
    // False lets the window handle its own resize as well.
    return false;
}

}  // namespace tamsel
