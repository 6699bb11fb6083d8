#include "ui/keyboard.h"

#include "ui/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

#include <algorithm>

namespace tamsel {

namespace {

// Lets the focused control claim Space before the window's shortcuts see it: an accepted
// shortcut-override event keeps a key from shortcuts and hands it to the focus widget.
class SpaceKeyRouter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space || !plainKey(key)) return false;
        auto *target = qobject_cast<QWidget *>(watched);
        if (target && !spaceTogglesPlayback(target)) key->accept();
        return false;
    }
};

void routeSpaceToFocusedControls() {
    static QPointer<SpaceKeyRouter> router;
    if (router || !qApp) return;
    router = new SpaceKeyRouter(qApp);
    qApp->installEventFilter(router);
}

}  // namespace

bool plainKey(const QKeyEvent *event) { return !(event->modifiers() & ~Qt::KeypadModifier); }

bool showsFocusRingAfter(Qt::FocusReason reason, bool shownBefore) {
    if (reason == Qt::MouseFocusReason) return false;
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return shownBefore;
    return true;
}

void paintFocusRing(QPainter &p, const QRectF &rect, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(palette::lightViolet, 0.95), 2));
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
}

std::vector<QWidget *> controlsIn(QWidget *container) {
    std::vector<QWidget *> controls;
    for (QWidget *w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain()) {
        if (container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(container) &&
            w->isEnabled() && !w->focusProxy())
            controls.push_back(w);
    }
    return controls;
}

namespace {
constexpr const char *kStartControl = "tamselStartControl";
}  // namespace

void focusFirstControlIn(QWidget *container, Qt::FocusReason reason) {
    const std::vector<QWidget *> controls = controlsIn(container);
    const auto start = std::find_if(controls.begin(), controls.end(),
                                    [](const QWidget *w) { return w->property(kStartControl).toBool(); });
    if (start != controls.end()) {
        (*start)->setFocus(reason);
        return;
    }
    (controls.empty() ? container : controls.front())->setFocus(reason);
}

void markStartControl(QWidget *w) {
    if (w) w->setProperty(kStartControl, true);
}

bool takesActivationKeys(const QWidget *w) {
    if (!w) return false;
    if (qobject_cast<const QAbstractButton *>(w)) return true;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
    if (!iface) return false;
    switch (iface->role()) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::PageTab:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::Link:
        case QAccessible::MenuItem:
            return true;
        default:
            return false;
    }
}

bool takesText(const QWidget *w) {
    if (!w) return false;
    if (w->testAttribute(Qt::WA_InputMethodEnabled)) return true;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
    return iface && iface->role() == QAccessible::EditableText;
}

bool spaceTogglesPlayback(const QWidget *focus) { return !takesActivationKeys(focus) && !takesText(focus); }

QShortcut *addPlayPauseKey(QWidget *owner, std::function<void()> toggle) {
    routeSpaceToFocusedControls();
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), owner);
    space->setContext(Qt::WindowShortcut);
    space->setAutoRepeat(false);
    QObject::connect(space, &QShortcut::activated, owner, [toggle = std::move(toggle)] {
        if (spaceTogglesPlayback(QApplication::focusWidget())) toggle();
    });
    return space;
}

void placeInTabOrder(QWidget *anchor, const std::vector<QWidget *> &widgets) {
    if (!anchor) return;
    // QWidget::setTabOrder leaves widgets without a focus policy alone.
    const Qt::FocusPolicy policy = anchor->focusPolicy();
    if (policy == Qt::NoFocus) anchor->setFocusPolicy(Qt::TabFocus);
    QWidget *previous = anchor;
    for (QWidget *w : widgets) {
        if (!w || w->focusPolicy() == Qt::NoFocus) continue;
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    if (policy == Qt::NoFocus) anchor->setFocusPolicy(policy);
}

}  // namespace tamsel
