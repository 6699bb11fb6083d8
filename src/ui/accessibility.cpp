#include "ui/accessibility.h"

#include "ui/glass_nav_bar.h"
#include "ui/notices.h"
#include "ui/per_window.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tamsel {

QStringList ActivatableAccessible::actionNames() const {
    return QStringList{mainAction()} + QAccessibleWidget::actionNames();
}

void ActivatableAccessible::doAction(const QString &name) {
    if (name == mainAction()) {
        activate();
        return;
    }
    QAccessibleWidget::doAction(name);
}

QStringList ActivatableAccessible::keyBindingsForAction(const QString &name) const {
    if (name == mainAction()) return {QStringLiteral("Space"), QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(name);
}

namespace {

class NavItemAccessible : public ActivatableAccessible {
public:
    explicit NavItemAccessible(GlassNavItem *item) : ActivatableAccessible(item, QAccessible::PageTab) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = item()->isSelected();
        return s;
    }

protected:
    void activate() override { item()->click(); }

private:
    GlassNavItem *item() const { return static_cast<GlassNavItem *>(widget()); }
};

template <class T>
bool is(const QString &classname) {
    return classname == QLatin1String(T::staticMetaObject.className());
}

QAccessibleInterface *uiAccessible(const QString &classname, QObject *object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (is<GlassNavItem>(classname)) return new NavItemAccessible(static_cast<GlassNavItem *>(w));
    if (is<GlassNavBar>(classname)) return new QAccessibleWidget(w, QAccessible::PageTabList);
    if (is<NoticeHost>(classname) || is<LiveRegion>(classname))
        return new QAccessibleWidget(w, QAccessible::Notification);
    return nullptr;
}

}  // namespace

void updateAccessibleName(QWidget *w, const QString &name) {
    if (w && w->accessibleName() != name) w->setAccessibleName(name);
}

void updateAccessibleDescription(QWidget *w, const QString &description) {
    if (w && w->accessibleDescription() != description) w->setAccessibleDescription(description);
}

void reportShown(QWidget *w) {
    if (!w || !QAccessible::isActive()) return;
    QAccessibleEvent shown(w, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void announce(QWidget *anyWidgetInWindow, const QString &text) {
    if (LiveRegion *region = perWindow<LiveRegion>(anyWidgetInWindow)) region->say(text);
}

LiveRegion::LiveRegion(QWidget *window) : QWidget(window) {
    installUiAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // A point in the corner that never paints; shown with its first text (screen readers only
    // list what is shown).
    setGeometry(0, 0, 1, 1);
    hide();
}

void LiveRegion::say(const QString &text) {
    ++_announcements;
    updateAccessibleName(this, text);
    // Showing reports itself; once shown, each text is reported as a fresh showing.
    if (isVisible()) {
        reportShown(this);
    } else {
        show();
    }
}

void installUiAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(uiAccessible);
}

}  // namespace tamsel
