// The control kit as a keyboard and a screen reader meet it, on offscreen widgets: how Space,
// Enter and Return work each kind of control, and what assistive technology learns about it (role,
// name, states, actions), each control found by its accessible name as a screen reader finds it.
#include "ui/controls/icon_button.h"
#include "ui/controls/spinner.h"
#include "ui/controls/tappable.h"
#include "ui/keyboard.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tamsel {
namespace {

// The interface named name among the accessible descendants of root (depth first), or null.
QAccessibleInterface *findByName(QAccessibleInterface *root, const QString &name) {
    if (!root) return nullptr;
    if (root->text(QAccessible::Name) == name) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *found = findByName(root->child(i), name)) return found;
    return nullptr;
}

QString statesOf(const QAccessibleInterface *iface) {
    const QAccessible::State s = iface->state();
    QStringList states;
    if (s.focusable) states << QStringLiteral("focusable");
    if (s.checkable) states << QStringLiteral("checkable");
    if (s.checked) states << QStringLiteral("checked");
    if (s.pressed) states << QStringLiteral("pressed");
    if (s.disabled) states << QStringLiteral("disabled");
    if (s.busy) states << QStringLiteral("busy");
    return states.join(QLatin1Char(' '));
}

void sendKey(QWidget *w, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             bool autoRepeat = false) {
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent event(type, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(w, &event);
}

class ControlKitTest : public ::testing::Test {
protected:
    ControlKitTest() {
        auto *row = new QHBoxLayout(&window);
        auto *send = new Tappable(&window);
        send->setFixedSize(120, 40);
        send->setAccessibleName(QStringLiteral("Senden"));
        add(row, send);

        auto *mute = new IconButton(40, 20, &window);
        mute->setLook({icons::volumeUp, 18, Qt::white, Qt::black, Qt::transparent});
        mute->setAccessibleName(QStringLiteral("Stumm schalten"));
        mute->setCheckable(true);
        add(row, mute);

        auto *muted = new IconButton(40, 20, &window);
        muted->setAccessibleName(QStringLiteral("Ton an"));
        muted->setCheckable(true);
        muted->setChecked(true);
        add(row, muted);

        auto *refresh = new IconButton(40, 12, &window);
        refresh->setAccessibleName(QStringLiteral("Aktualisieren"));
        add(row, refresh);

        auto *locked = new Tappable(&window);
        locked->setFixedSize(120, 40);
        locked->setAccessibleName(QStringLiteral("Gesperrt"));
        locked->setTappable(false);
        add(row, locked);

        auto *spinner = new Spinner(20, 2, Qt::white, &window);
        spinner->setAccessibleName(QStringLiteral("Lädt"));
        row->addWidget(spinner);

        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void add(QHBoxLayout *row, Tappable *control) {
        row->addWidget(control);
        control->setOnTap([this, control] { ++taps[control->accessibleName()]; });
    }

    QWidget window;
    std::map<QString, int> taps;
};

TEST_F(ControlKitTest, SpaceEnterAndReturnWorkEveryKindOfControlAsAScreenReaderSeesIt) {
    struct Case {
        const char *why;
        const char *name;
        QAccessible::Role role;
        const char *states;
        QString action;  // the main action; empty: none
        int taps;        // taps from Space, from Enter and from Return each (0: none works it)
    };
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const Case cases[] = {
        {"a plain control is a button", "Senden", QAccessible::Button, "focusable", press, 1},
        {"a toggle is a check box, so its new state is spoken", "Stumm schalten", QAccessible::CheckBox,
         "focusable checkable", toggle, 1},
        {"a toggle that is on says so", "Ton an", QAccessible::CheckBox, "focusable checkable checked", toggle, 1},
        {"an icon button is a button", "Aktualisieren", QAccessible::Button, "focusable", press, 1},
        {"a control that takes no taps is disabled", "Gesperrt", QAccessible::Button, "focusable disabled", press, 0},
        {"the spinner is a busy progress bar", "Lädt", QAccessible::ProgressBar, "busy", QString(), 0},
    };
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString name = QString::fromUtf8(c.name);
        QAccessibleInterface *iface = findByName(root, name);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(statesOf(iface), QString::fromUtf8(c.states));
        auto *w = static_cast<QWidget *>(iface->object());
        if (c.action.isEmpty()) {
            EXPECT_TRUE(!iface->actionInterface() || iface->actionInterface()->actionNames().isEmpty());
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
            continue;
        }
        ASSERT_NE(iface->actionInterface(), nullptr);
        EXPECT_EQ(iface->actionInterface()->actionNames().value(0), c.action);
        EXPECT_EQ(iface->actionInterface()->keyBindingsForAction(c.action),
                  (QStringList{QStringLiteral("Space"), QStringLiteral("Return")}));
        w->setFocus(Qt::TabFocusReason);

        // Space, as on any button: pressed while held (repeats change nothing), a tap when let go.
        taps[name] = 0;
        sendKey(w, QEvent::KeyPress, Qt::Key_Space);
        sendKey(w, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
        EXPECT_EQ(taps[name], 0) << "Space acts on release";
        EXPECT_EQ(statesOf(iface).contains(QStringLiteral("pressed")), c.taps > 0);
        sendKey(w, QEvent::KeyRelease, Qt::Key_Space);
        EXPECT_EQ(taps[name], c.taps);
        EXPECT_FALSE(statesOf(iface).contains(QStringLiteral("pressed")));

        // Enter and Return act when pressed, once however long they are held; with Ctrl not at all.
        for (const int key : {Qt::Key_Enter, Qt::Key_Return}) {
            taps[name] = 0;
            sendKey(w, QEvent::KeyPress, key);
            sendKey(w, QEvent::KeyPress, key, Qt::NoModifier, true);
            sendKey(w, QEvent::KeyRelease, key);
            sendKey(w, QEvent::KeyPress, key, Qt::ControlModifier);
            EXPECT_EQ(taps[name], c.taps) << key;
        }

        // A Space held while the focus moves away is let go without a tap.
        taps[name] = 0;
        sendKey(w, QEvent::KeyPress, Qt::Key_Space);
        window.setFocus(Qt::TabFocusReason);
        sendKey(w, QEvent::KeyRelease, Qt::Key_Space);
        EXPECT_EQ(taps[name], 0);

        // The screen reader's own action works it as a tap does.
        taps[name] = 0;
        iface->actionInterface()->doAction(c.action);
        EXPECT_EQ(taps[name], c.taps);
    }
}

// The focus ring follows the keyboard: whatever moves the focus (a click, Tab, the program), the
// focused control shows its ring while a key was pressed last, and its painted look follows at
// once, also when the focus stays where it is.
TEST_F(ControlKitTest, TheFocusRingShowsOnlyAfterKeyboardUse) {
    const auto control = [this](const char *name) {
        for (auto *t : window.findChildren<Tappable *>())
            if (t->accessibleName() == QString::fromUtf8(name)) return t;
        return static_cast<Tappable *>(nullptr);
    };
    Tappable *refresh = control("Aktualisieren");
    const auto look = [refresh] { return refresh->grab().toImage(); };
    followInputForFocusRings(true);
    refresh->setFocus(Qt::OtherFocusReason);
    const QImage plain = look();
    struct Step {
        const char *why;
        std::function<void()> act;
        const char *focused;
        bool ring;
    };
    const Step steps[] = {
        {"the program moves the focus before any key", [&] { refresh->setFocus(Qt::OtherFocusReason); },
         "Aktualisieren", false},
        {"a click", [&] { QTest::mouseClick(control("Senden"), Qt::LeftButton); }, "Senden", false},
        {"Tab", [&] { QTest::keyClick(control("Senden"), Qt::Key_Tab); }, "Stumm schalten", true},
        {"the program moves the focus after a key", [&] { refresh->setFocus(Qt::OtherFocusReason); }, "Aktualisieren",
         true},
        {"a click on the focused control", [&] { QTest::mouseClick(refresh, Qt::LeftButton); }, "Aktualisieren", false},
        {"Shift alone is no keyboard use", [&] { QTest::keyClick(refresh, Qt::Key_Shift); }, "Aktualisieren", false},
        {"a key that moves nothing", [&] { QTest::keyClick(refresh, Qt::Key_Down); }, "Aktualisieren", true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.why);
        s.act();
        ASSERT_EQ(QApplication::focusWidget(), control(s.focused));
        EXPECT_EQ(control(s.focused)->showsFocusRing(), s.ring);
        if (QApplication::focusWidget() == refresh) {
            EXPECT_EQ(look() != plain, s.ring) << "the painted look";
        }
    }
}

}  // namespace
}  // namespace tamsel
