#pragma once
// Full-window pages over a window's content (detail pages, the hidden tuner). A page is pushed
// with a route that describes its transition; it covers the whole window until it is popped (by
// the page, or with Escape), then it is deleted and the route's onClosed runs with the result.
// While a page is open, the window's other children (its content, an open sheet) are hidden by the
// stack's LayerCover, so the focus cannot leave the page and assistive technology sees only the
// page; they show again as the last page starts to close. Notices stay above it. A page that has
// opened is announced by its accessible name (a screen's title), since its first control, which
// takes the focus, names only itself.
//
// Transitions paint a picture of the page taken when it opens or closes, so a page of many widgets
// costs one picture per frame, not a full re-layout.
//
// Threading: UI thread only.

#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

namespace tamsel {

class FrameTicker;
class LayerCover;

struct Route {
    QWidget *page = nullptr;
    std::chrono::milliseconds openDuration{300};
    std::chrono::milliseconds closeDuration{300};
    // Paints the page's picture at progress p (0: gone, 1: in place) into the window's rectangle.
    std::function<void(QPainter &, const QPixmap &, const QRect &, double p)> paint;
};

// Opacity and vertical offset (a fraction of the page's height) of a fancy transition at p.
struct FancyFrame {
    double opacity;
    double offsetFraction;
};
FancyFrame fancyFrameAt(double p);

// Opens in 380 ms and closes in 280 ms: the page fades in while sliding up from 6 % of its height
// below its place, along an ease-out cubic curve; closing runs the curve backwards.
Route fancyRoute(QWidget *page);

class PageStack : public QWidget {
    Q_OBJECT
public:
    // The stack of w's top-level window, created on first use.
    static PageStack *of(QWidget *anyWidgetInWindow);

    // Shows the route's page on top (ownership passes to the stack).
    void push(Route route, std::function<void(QVariant)> onClosed = {});
    // Closes the top page with result; false when no page is open.
    bool pop(QVariant result = {});
    // Closes the page that holds w (a page or a widget inside it); false when w is on no page.
    static bool popPage(QWidget *w, QVariant result = {});

    int depth() const { return static_cast<int>(_entries.size()); }
    QWidget *top() const { return _entries.empty() ? nullptr : _entries.back().route.page; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <class U>
    friend U *perWindow(QWidget *);
    explicit PageStack(QWidget *window);
    struct Entry {
        Route route;
        std::function<void(QVariant)> onClosed;
        QVariant result;
        bool closing = false;
    };
    void onFrame(std::chrono::milliseconds elapsed);
    void finishClose();

    std::vector<Entry> _entries;
    FrameTicker *_ticker;
    QPixmap _picture;    // the page being opened or closed
    LayerCover *_cover;  // hides the window's other children while a page is open
    double _progress = 1;
    bool _animating = false;
};

}  // namespace tamsel
