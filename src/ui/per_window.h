#pragma once
// Services that exist once per top-level window (the notice host, the page stack, the frame
// clock, the live region): perWindow<T>(w) finds the T of w's window or makes it, as a direct child
// of the window, so it goes with the window.
//
// T needs Q_OBJECT and a constructor T(QWidget *window); a private one names perWindow as a friend:
//     template <class U> friend U *perWindow(QWidget *);
//
// Threading: UI thread only.

#include <QWidget>

namespace tamsel {

// The single T of the window of anyWidgetInWindow, made on first use; none for a null widget.
template <class T>
T *perWindow(QWidget *anyWidgetInWindow) {
    if (!anyWidgetInWindow) return nullptr;
    QWidget *window = anyWidgetInWindow->window();
    if (T *existing = window->findChild<T *>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new T(window);
}

}  // namespace tamsel
