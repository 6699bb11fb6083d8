#pragma once
// Modal sheets from the bottom of a window. The window behind is dimmed; a tap on the dimmed part
// or Escape closes the sheet; Tab stays inside it. The sheet is as tall as its content (its height for the sheet's
// width), at most the window's height, and as wide as the window up to the content's maximum
// width, centred; it follows the content when its height changes (updateGeometry). The sheet has
// no background of its own: only the content paints.
//
// While the sheet is open, what it covers is hidden (LayerCover): the keyboard, the mouse and
// assistive technology reach only the sheet. The backdrop is a dimmed picture of the window
// beneath: the sheet is opaque, so whatever animates there (and what the sheet itself repaints per
// frame) does not repaint the window beneath. The picture is taken again when the sheet opens,
// shows again after a layer above it has closed, is resized, and once a second while it is open,
// so what shows behind the sheet follows what happens there.
//
// Threading: UI thread only.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace tamsel {

class FrameTicker;
class LayerCover;

class BottomSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kOpenDuration{250};
    static constexpr std::chrono::milliseconds kCloseDuration{200};
    static constexpr double kBackdropOpacity = 0.54;
    // How often the picture of the window beneath is taken again while the sheet is open.
    static constexpr int kBackdropFps = 1;

    // Opens content (ownership passes to the sheet) over the window of anyWidgetInWindow.
    static BottomSheet *open(QWidget *anyWidgetInWindow, QWidget *content);
    // The sheet that holds w, or none.
    static BottomSheet *containing(QWidget *w);

    QWidget *content() const { return _content; }
    // Slides the sheet out, then deletes it (and its content) and emits closed().
    void dismiss();
    bool isClosing() const { return _closing; }
    double progress() const { return _progress; }

signals:
    void closed();

protected:
    bool event(QEvent *event) override;
    // Tab and Shift+Tab stay inside the sheet while it is open (it is modal).
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BottomSheet(QWidget *window, QWidget *content);
    void placeContent();
    // A picture of what lies beneath the sheet in the window, painted dimmed as the backdrop.
    void snapshotBeneath();
    void onFrame(std::chrono::milliseconds elapsed);
    void finishClose();

    QPointer<QWidget> _content;
    LayerCover *_cover;
    FrameTicker *_ticker;
    FrameTicker *_backdropTicker;
    double _progress = 0;
    bool _closing = false;
    QPointer<QWidget> _previousFocus;
    QPixmap _beneath;
};

}  // namespace tamsel
