#pragma once
// The Linux host's top-level window: a Qt window opened hidden at a logical origin and size, one
// child (the engine's view) kept filling it and given the focus when the window is activated, and the end
// of the event loop when it is closed and marked so. EngineWindow runs the engine in it.
//
// Threading: the GUI thread.

#include "engine/engine_host.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QEvent;

namespace tamsel::host {

class HostWindow {
public:
    HostWindow();
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;
    virtual ~HostWindow();

    // Opens the native window, hidden; origin and size in logical pixels. False when the native
    // window cannot be made or afterCreate() fails.
    bool openWindow(const QString &title, QPoint origin, QSize size);
    bool showOnScreen();
    // Calls then once, right after the window's first frame is on screen (Qt paints an exposed
    // window while it handles the exposure); soon when it already is. Never when the window is
    // torn down first.
    void whenOnScreen(std::function<void()> then);
    void attachContent(QWidget *child);
    QRect clientArea() const;
    void setQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }
    // Runs beforeDestroy() and closes the native window.
    void tearDown();

    QWidget *window() const { return _window; }
    QWidget *content() const { return _content; }
    // Windows that exist, of this kind (for the checks of tests).
    static int liveWindowCount();

    // Every event of the top-level window passes here; true when it was consumed.
    virtual bool routeMessage(QEvent *event);

protected:
    virtual bool afterCreate() { return true; }
    virtual void beforeDestroy() {}

private:
    class TopLevel;
    void _destroyed();
    void _focusContent(Qt::FocusReason reason);

    bool _quitWhenClosed = false;
    QPointer<QWidget> _window;
    QPointer<QWidget> _content;
};

class EngineWindow : public HostWindow {
public:
    EngineWindow(EngineApi api, Project project);
    ~EngineWindow() override;

    bool routeMessage(QEvent *event) override;
    EngineHosting &hosting() { return _hosting; }

protected:
    bool afterCreate() override;
    void beforeDestroy() override;

private:
    EngineHosting _hosting;
};

}  // namespace tamsel::host
