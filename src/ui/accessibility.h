#pragma once
// What assistive technology (a screen reader) learns about the window, and the helpers the
// screens use for it.
//
// - updateAccessibleName / updateAccessibleDescription: QWidget's setters report a change to the
//   screen reader on every call, also with the same text; screens that rebuild on every status
//   poll use these, which report only real changes.
// - announce: reads a short text out at once (the station that starts playing, say) through the
//   window's live region, a widget that never paints and tells the screen reader it has just been
//   shown, with the text as its name and the notification role. Notices do the same (NoticeHost).
// - registerAccessible: the one registry of how the program's widgets present themselves, by
//   widget class. Each widget class registers its interface (role, name, states, actions) from
//   its own constructor; one factory, installed with the first entry, answers Qt from it.
// - The shared widgets' roles: the navigation bar is a list of page tabs, each with its selected
//   state and a press action; notices and the live region are notifications.
//
// Threading: UI thread only.

#include <QAccessibleWidget>
#include <QString>
#include <QWidget>

#include <functional>

namespace tamsel {

// Makes the interface through which assistive technology sees w.
using AccessibleMaker = std::function<QAccessibleInterface *(QWidget *w)>;

// Presents every widget of the class type, and of the classes derived from it that have no entry
// of their own, through make. A class that has an entry keeps its first one, so a constructor
// may register its class each time it runs.
void registerAccessible(const QMetaObject &type, AccessibleMaker make);
// The same for a class whose widgets are plain widgets with role.
void registerAccessibleRole(const QMetaObject &type, QAccessible::Role role);

template <class T>
void registerAccessible(AccessibleMaker make) {
    registerAccessible(T::staticMetaObject, std::move(make));
}
template <class T>
void registerAccessibleRole(QAccessible::Role role) {
    registerAccessibleRole(T::staticMetaObject, role);
}

// How assistive technology sees a control with one main action (press, or toggle for a checkable
// one) that Space and Return also trigger.
class ActivatableAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &name) const override;

protected:
    virtual QString mainAction() const { return pressAction(); }
    virtual void activate() = 0;
};

void updateAccessibleName(QWidget *w, const QString &name);
void updateAccessibleDescription(QWidget *w, const QString &description);

// Tells assistive technology that w has just been shown (a notification is then read out).
void reportShown(QWidget *w);

// Reads text out through the live region of the window of anyWidgetInWindow (none for null).
void announce(QWidget *anyWidgetInWindow, const QString &text);

class LiveRegion : public QWidget {
    Q_OBJECT
public:
    void say(const QString &text);
    // The text read out last, and how many texts were read out.
    QString lastText() const { return accessibleName(); }
    int announcements() const { return _announcements; }

private:
    template <class U>
    friend U *perWindow(QWidget *);
    explicit LiveRegion(QWidget *window);
    int _announcements = 0;
};

// Registers how the shared widgets of the window present themselves (the navigation bar, notices
// and the live region; their constructors call it).
void installUiAccessibility();

}  // namespace tamsel
