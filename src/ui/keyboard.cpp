/*
 * Decides who gets a key and when a focus ring shows. Two filters on the application see events
 * before the widgets do: one lets a focused control keep Space from the play/pause shortcut, the
 * other records whether keyboard or pointer came last, which focusVisible() combines with the
 * actual focus. Both are installed on first use. The remaining functions find controls and order
 * them through Qt's focus chain.
 */
#include "ui/keyboard.h"

#include "ui/theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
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
    // Returns false in each case, so the event still reaches its receiver; accepting it is the
    // only effect.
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
    // The QPointer turns null when the application deletes its child, so a later application
    // object gets its own filter. With no application yet, nothing is installed and the next call
    // tries again.
    static QPointer<SpaceKeyRouter> router;
    if (router || !qApp) return;
    router = new SpaceKeyRouter(qApp);
    qApp->installEventFilter(router);
}

}  // namespace

namespace {

// Whether the keyboard was used last; at start nothing was, and nothing shows a ring.
bool keyboardUsedLast = false;

// The event is sent directly, so the focused widget has handled it before the repaints are
// scheduled. HoldToReveal is a control whose ring is drawn by a child.
void refreshFocusLook() {
    QWidget *focus = QApplication::focusWidget();
    if (!focus) return;
    QEvent look(static_cast<QEvent::Type>(focusLookEvent()));
    QCoreApplication::sendEvent(focus, &look);
    focus->update();
    for (QWidget *part : focus->findChildren<QWidget *>()) part->update();  // a ring drawn by a part
    if (auto *area = qobject_cast<QAbstractScrollArea *>(focus)) area->viewport()->update();
}

// Follows which kind of input came last, before the widgets see it.
class InputFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        bool keyboard = keyboardUsedLast;
        switch (event->type()) {
            case QEvent::KeyPress:
                switch (static_cast<QKeyEvent *>(event)->key()) {
                    // A modifier alone leaves the value as it was, so holding Shift for a click
                    // does not bring up a ring.
                    case Qt::Key_Shift:
                    case Qt::Key_Control:
                    case Qt::Key_Alt:
                    case Qt::Key_AltGr:
                    case Qt::Key_Meta:
                    case Qt::Key_Super_L:
                    case Qt::Key_Super_R:
                        break;
                    default:
                        keyboard = true;
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
            case QEvent::TabletPress:
                keyboard = false;
                break;
            default:
                return false;
        }
        // Only the first delivery of an event counts (it passes here once per receiver up the chain).
        if (!watched->isWidgetType() || keyboard == keyboardUsedLast) return false;
        // Set before the refresh, because widgets that respond to it ask focusVisible(), which
        // reads this flag.
        keyboardUsedLast = keyboard;
        refreshFocusLook();
        return false;
    }
};

}  // namespace

int focusLookEvent() {
    static const int type = QEvent::registerEventType();
    return type;
}

void followInputForFocusRings(bool resetToPointer) {
    static QPointer<InputFollower> follower;
    if (!follower && qApp) {
        follower = new InputFollower(qApp);
        qApp->installEventFilter(follower);
    }
    if (resetToPointer && keyboardUsedLast) {
        keyboardUsedLast = false;
        refreshFocusLook();
    }
}

bool focusVisible(const QWidget *w) {
    // Installs the filter if needed, so the first widget that asks starts the tracking.
    followInputForFocusRings();
    return w && w->hasFocus() && keyboardUsedLast;
}

// The keypad flag is ignored, so the keypad's Enter counts as plain; Shift+Enter does not.
bool plainKey(const QKeyEvent *event) { return !(event->modifiers() & ~Qt::KeypadModifier); }

void paintFocusRing(QPainter &p, const QRectF &rect, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(palette::lightViolet, 0.95), 2));
    // Inset by half the pen width of 2, so the stroke's outer edge meets rect.
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
}

std::vector<QWidget *> controlsIn(QWidget *container) {
    std::vector<QWidget *> controls;
    // The chain is a ring through the whole window, so the walk ends back at container and yields
    // Tab order. isVisibleTo() lets this work before container itself is shown. A widget with a
    // focus proxy is skipped because it hands its focus to another.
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
    // A marked control that is hidden or disabled is not in this list and cannot be chosen.
    // Without a marked one the first control gets the focus, or the container if the list is
    // empty.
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
    // Buttons are settled by type, other widgets by accessible role, so a custom control counts
    // once its role is one of those below.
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

// With no focus widget both tests are false, so Space toggles playback.
bool spaceTogglesPlayback(const QWidget *focus) { return !takesActivationKeys(focus) && !takesText(focus); }

QShortcut *addPlayPauseKey(QWidget *owner, std::function<void()> toggle) {
    routeSpaceToFocusedControls();
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), owner);
    space->setContext(Qt::WindowShortcut);
    // Holding Space toggles once, not with every repeat.
    space->setAutoRepeat(false);
    QObject::connect(space, &QShortcut::activated, owner, [toggle = std::move(toggle)] {
        if (spaceTogglesPlayback(QApplication::focusWidget())) toggle();
    });
    return space;
}

// Chains each widget right after the one before it, passing over null and unfocusable entries: {a,
// null, b} becomes anchor, a, b. An anchor without a focus policy gets one for the duration and
// then its own back.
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
