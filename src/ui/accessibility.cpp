#include "ui/accessibility.h"

#include "ui/glass_nav_bar.h"
#include "ui/notices.h"
#include "ui/per_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>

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

// The registry: class name to maker. Qt asks the factory with the name of the object's class,
// then with each of its base classes' names in turn, so a derived class without an entry of its
// own is presented as its nearest registered base.
QHash<QString, AccessibleMaker> &registry() {
    static QHash<QString, AccessibleMaker> makers;
    return makers;
}

QAccessibleInterface *registeredAccessible(const QString &classname, QObject *object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const auto found = registry().constFind(classname);
    if (found == registry().constEnd()) return nullptr;
    return (*found)(static_cast<QWidget *>(object));
}

}  // namespace

void registerAccessible(const QMetaObject &type, AccessibleMaker make) {
    auto &makers = registry();
    const QString name = QLatin1String(type.className());
    if (makers.contains(name)) return;
    if (makers.isEmpty()) QAccessible::installFactory(registeredAccessible);
    makers.insert(name, std::move(make));
}

void registerAccessibleRole(const QMetaObject &type, QAccessible::Role role) {
    registerAccessible(type, [role](QWidget *w) { return new QAccessibleWidget(w, role); });
}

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
    registerAccessible<GlassNavItem>([](QWidget *w) { return new NavItemAccessible(static_cast<GlassNavItem *>(w)); });
    registerAccessibleRole<GlassNavBar>(QAccessible::PageTabList);
    registerAccessibleRole<NoticeHost>(QAccessible::Notification);
    registerAccessibleRole<LiveRegion>(QAccessible::Notification);
}

}  // namespace tamsel
