// The main shell worked from the keyboard alone, as a listener without a mouse does: Space and
// Enter on the focused control, the shortcuts between tabs, the Tab order from launch, and the
// notification dialog holding the keyboard while it is open. The radio tab's mini player (whose
// Space key plays or pauses) is in the window throughout. Offscreen, on fake HTTP, virtual time and
// a fake player.
#include "ui/keyboard.h"
#include "app/main_shell.h"
#include "app/notification_dialog.h"
#include "audio/fm_base_handler.h"
#include "fake_playback.h"
#include "live/live_radio_service.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_http_client.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "platform/virtual_time.h"
#include "radio/mini_player_bar.h"
#include "radio/player_screen.h"
#include "radio/station_card.h"
#include "radio_world.h"
#include "requests/request_service.h"
#include "ui/glass_nav_bar.h"
#include "weather/city_weather.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace tamsel {
namespace {

class KeyboardTest : public ::testing::Test, protected RadioWorld {
protected:
    KeyboardTest() {
        http->setResponder([](const HttpRequest &r) {
            const QString path = r.url.path();
            if (path == QLatin1String("/fm/api/stations"))
                return HttpResponse::answer(200, QStringLiteral(R"({"stations":[
                    {"id":"pop","name":"Pop","genre":"Pop","availability":"available","streamUrl":"https://s/pop"},
                    {"id":"live","name":"Live","genre":"Talk","availability":"available","streamUrl":"https://s/live"}]})"));
            if (path == QLatin1String("/api/stream/statuses"))
                return HttpResponse::answer(200, QStringLiteral(R"({"pop":{"listeners":3,"title":"Song"}})"));
            return HttpResponse::answer(200, QStringLiteral("[]"));
        });
        handler = handlerOnFakePlayer(time, &player);

        // The stations arrive once the window is up, as over a network.
        http->hold(true);
        shell = std::make_unique<MainShell>(
            [this] { return makeService(); }, AudioLink{[this] { return handler.get(); }, {}},
            MainShell::TabServices{std::make_shared<RequestService>(http, LiveSettings::defaults()),
                                   std::make_shared<WeatherService>(http, LiveSettings::defaults())},
            appLifecycle());
        shell->resize(1280, 720);
        shell->show();
        QApplication::setActiveWindow(shell.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(shell.get()));
        http->hold(false);
        while (http->pendingCount() > 0) http->completeWithResponder(0);
    }
    ~KeyboardTest() override { shell.reset(); }

    // A key pressed and let go where focus is.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : shell.get(), static_cast<Qt::Key>(key), modifiers);
    }
    GlassNavBar *nav() const { return shell->navBar(); }
    PlayerScreen *radio() const { return static_cast<PlayerScreen *>(shell->tabPage(0)); }
    StationCard *card(const char *id) const { return radio()->grid()->cardFor(QString::fromUtf8(id)); }
    QString focusName() const {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->accessibleName() : QStringLiteral("(none)");
    }

    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<FmBaseHandler> handler;
    std::unique_ptr<MainShell> shell;
};

TEST_F(KeyboardTest, SpaceAndEnterPressTheFocusedControlAndSpaceElsewherePlays) {
    // A navigation item: Space and Enter select its tab; playback is left alone.
    nav()->itemButton(1)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(shell->tab(), 1);
    nav()->itemButton(2)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Enter);
    EXPECT_EQ(shell->tab(), 2);
    nav()->itemButton(0)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(shell->tab(), 0);
    EXPECT_TRUE(player->calls.isEmpty());

    // A card: Space plays that card's station, not the selected one.
    card("live")->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(shell->service().selectedId(), QStringLiteral("live"));
    EXPECT_EQ(player->calls, (QStringList{"stop", "setUrl https://s/live", "play"}));

    // Focus on no control (the bar's own box): Space plays or pauses.
    radio()->miniPlayer()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(radio()->playState(), PlayState::paused);
    EXPECT_EQ(player->countCalls(QStringLiteral("pause")), 1);
}

TEST_F(KeyboardTest, CtrlNumbersAndCtrlTabSwitchTabsFromAnywhere) {
    // "Wetter & mehr" opens the weather tab; from there a key leads back.
    radio()->grid()->extrasTile()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_EQ(shell->tab(), 2);
    struct Case {
        const char *why;
        int key;
        Qt::KeyboardModifiers modifiers;
        int tab;
    } cases[] = {
        {"Ctrl+1: the radio tab", Qt::Key_1, Qt::ControlModifier, 0},
        {"Ctrl+2: requests", Qt::Key_2, Qt::ControlModifier, 1},
        {"Ctrl+3: weather", Qt::Key_3, Qt::ControlModifier, 2},
        {"Ctrl+Tab: the next tab, round to the first", Qt::Key_Tab, Qt::ControlModifier, 0},
        {"Ctrl+Tab: the next tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab: the previous tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"Ctrl+Shift+Tab: round to the last", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"Ctrl+4: no such tab", Qt::Key_4, Qt::ControlModifier, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        press(c.key, c.modifiers);
        EXPECT_EQ(shell->tab(), c.tab);
        EXPECT_EQ(nav()->selectedIndex(), c.tab);
        // The selected tab is what the screen reader hears as selected.
        for (int i = 0; i < nav()->itemCount(); ++i)
            EXPECT_EQ(QAccessible::queryAccessibleInterface(nav()->itemButton(i))->state().selected, i == c.tab);
    }
    EXPECT_TRUE(player->calls.isEmpty());
}

// A listener's first key in a player: Space right after launch plays the mini player's station,
// since the first focus is on the mini player, and pauses it again.
TEST_F(KeyboardTest, SpaceRightAfterLaunchPlaysTheMiniPlayersStation) {
    EXPECT_EQ(QApplication::focusWidget(), radio()->miniPlayer());
    press(Qt::Key_Space);
    EXPECT_EQ(player->calls, (QStringList{"stop", "setUrl https://s/pop", "play"}));
    player->setState(true, ProcessingPhase::ready);
    press(Qt::Key_Space);
    EXPECT_EQ(player->countCalls(QStringLiteral("pause")), 1);
}

TEST_F(KeyboardTest, TabFromLaunchGoesTopToBottomWithTheFocusAlwaysShown) {
    // The window's first focus is on the mini player; Tab goes from there.
    ASSERT_EQ(QApplication::focusWidget(), radio()->miniPlayer());

    // No ring before a key is pressed (a mouse user sees none); after Tab, on every stop.
    followInputForFocusRings(true);
    EXPECT_FALSE(focusVisible(QApplication::focusWidget()));
    const auto walk = [this] {
        QStringList names;
        QWidget *first = QApplication::focusWidget();
        do {
            names << focusName();
            press(Qt::Key_Tab);
            if (auto *control = qobject_cast<Tappable *>(QApplication::focusWidget())) {
                EXPECT_TRUE(control->showsFocusRing()) << focusName().toStdString();
            }
        } while (QApplication::focusWidget() != first && names.size() < 40);
        return names;
    };
    EXPECT_EQ(walk(), (QStringList{"Pop", "Stumm", "Abspielen", "Pop", "Favorit: Pop", "Live", "Favorit: Live",
                                   "Wetter & mehr", "Radio", "Requests", "Wetter", "Aktualisieren"}));

    // Under the other tabs the compact player comes before the navigation bar too.
    press(Qt::Key_2, Qt::ControlModifier);
    nav()->itemButton(0)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), QStringLiteral("Abspielen"));
    EXPECT_TRUE(shell->compactPlayer()->isAncestorOf(QApplication::focusWidget()));

    // A click gives focus without a ring.
    QTest::mouseClick(card("live"), Qt::LeftButton, {}, QPoint(20, 60));
    press(Qt::Key_1, Qt::ControlModifier);
    QTest::mouseClick(card("pop"), Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_TRUE(card("pop")->hasFocus());
    EXPECT_FALSE(card("pop")->showsFocusRing());
}

TEST_F(KeyboardTest, TheNotificationDialogHoldsTheKeyboardUntilItCloses) {
    card("live")->setFocus(Qt::TabFocusReason);
    int activated = 0;
    auto *dialog = new NotificationRecoveryDialog(shell.get(), [&] { ++activated; });
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(dialog);
    EXPECT_EQ(iface->role(), QAccessible::Dialog);
    EXPECT_TRUE(iface->state().modal);
    EXPECT_EQ(iface->text(QAccessible::Name), kNotificationDialogTitle);

    EXPECT_TRUE(dialog->activateButton()->hasFocus());
    const struct {
        int key;
        QPushButton *focus;
    } steps[] = {{Qt::Key_Tab, dialog->laterButton()},
                 {Qt::Key_Tab, dialog->activateButton()},
                 {Qt::Key_Backtab, dialog->laterButton()},
                 {Qt::Key_Backtab, dialog->activateButton()}};
    for (const auto &step : steps) {
        press(step.key, step.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(step.focus->hasFocus()) << focusName().toStdString();
    }
    // The window's shortcuts wait while it is open.
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->tab(), 0);

    // Space presses "Später": the dialog closes, nothing plays, focus is back on the card.
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(activated, 0);
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_TRUE(card("live")->hasFocus());

    // Enter presses "Aktivieren".
    auto *second = new NotificationRecoveryDialog(shell.get(), [&] { ++activated; });
    press(Qt::Key_Return);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(activated, 1);
    EXPECT_TRUE(player->calls.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tamsel
