// The title-bar theme from the desktop portal and the sleep inhibition, each against a stand-in on
// a private session bus.
#include "linux/color_scheme.h"
#include "linux/sleep_inhibitor.h"
#include "platform/debug_log.h"

#include "async_wait.h"
#include "audio/private_bus.h"
#include "stand_ins.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tamsel::host {
namespace {

using tamsel::testing::PrivateSessionBus;
using tamsel::testing::StandInPortal;
using tamsel::testing::StandInSessionManager;
using tamsel::testing::waitUntil;

class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_bus.start()) << "dbus-daemon did not start";
        _service = _bus.connect(QStringLiteral("service"));
        _client = _bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(_service.isConnected() && _client.isConnected());
    }
    PrivateSessionBus _bus;
    QDBusConnection _service{QString()};
    QDBusConnection _client{QString()};
};

TEST_F(SessionBusTest, TitleBarFollowsThePortalsColourScheme) {
    struct Case {
        const char *why;
        QVariant value;
        std::optional<TitleBarTheme> expected;
    };
    const std::vector<Case> cases = {
        {"prefer dark", QVariant::fromValue(uint(1)), TitleBarTheme::dark},
        {"no preference", QVariant::fromValue(uint(0)), TitleBarTheme::light},
        {"prefer light", QVariant::fromValue(uint(2)), TitleBarTheme::light},
        {"not a number changes nothing", QVariant(QStringLiteral("dark")), std::nullopt},
    };
    StandInPortal portal;
    ASSERT_TRUE(portal.serve(_service));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        portal.colorScheme = c.value;
        std::vector<TitleBarTheme> applied;
        const int readsBefore = portal.reads;
        ColorSchemeWatcher watcher(_client, [&](TitleBarTheme t) { applied.push_back(t); });
        ASSERT_TRUE(waitUntil([&] { return portal.reads > readsBefore; }, 5000));
        waitUntil([&] { return !applied.empty(); }, c.expected ? 5000 : 200);
        if (c.expected)
            EXPECT_EQ(applied, std::vector<TitleBarTheme>{*c.expected});
        else
            EXPECT_TRUE(applied.empty());
    }
}

TEST_F(SessionBusTest, TitleBarFollowsAChangeWhileRunningAndIgnoresOtherKeys) {
    StandInPortal portal;
    portal.colorScheme = QVariant::fromValue(uint(2));
    ASSERT_TRUE(portal.serve(_service));
    std::vector<TitleBarTheme> applied;
    ColorSchemeWatcher watcher(_client, [&](TitleBarTheme t) { applied.push_back(t); });
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 1; }, 5000));

    portal.change(QStringLiteral("accent-color"), QVariant::fromValue(uint(1)));
    portal.change(QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 2; }, 5000));
    portal.change(QStringLiteral("color-scheme"), QVariant::fromValue(uint(0)));
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 3; }, 5000));
    EXPECT_EQ(applied, (std::vector<TitleBarTheme>{TitleBarTheme::light, TitleBarTheme::dark, TitleBarTheme::light}));
}

TEST_F(SessionBusTest, WithoutAPortalTheTitleBarIsLeftAlone) {
    std::vector<TitleBarTheme> applied;
    ColorSchemeWatcher watcher(_client, [&](TitleBarTheme t) { applied.push_back(t); });
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(applied.empty());
}

TEST_F(SessionBusTest, SleepIsInhibitedWhilePlayingAndReleasedOnPauseAndAtTheEnd) {
    StandInSessionManager manager;
    ASSERT_TRUE(manager.serve(_service));
    {
        SleepInhibitor inhibitor(_client);
        inhibitor.setPlaying(true);
        inhibitor.setPlaying(true);  // a second report of the same state asks nothing more
        ASSERT_TRUE(waitUntil([&] { return inhibitor.inhibited(); }, 5000));
        EXPECT_EQ(manager.calls, QStringList{QStringLiteral("Inhibit 4")});

        inhibitor.setPlaying(false);
        ASSERT_TRUE(waitUntil([&] { return manager.active.isEmpty(); }, 5000));
        EXPECT_EQ(manager.calls.last(), QStringLiteral("Uninhibit 41"));

        inhibitor.setPlaying(true);
        ASSERT_TRUE(waitUntil([&] { return inhibitor.inhibited(); }, 5000));
        // Paused again before the answer to a new request arrives: released once it does.
        inhibitor.setPlaying(false);
        inhibitor.setPlaying(true);
        ASSERT_TRUE(waitUntil([&] { return manager.active.size() == 1; }, 5000));
    }
    // The program ending releases what it holds.
    EXPECT_TRUE(waitUntil([&] { return manager.active.isEmpty(); }, 5000)) << manager.calls.join(", ").toStdString();
}

TEST_F(SessionBusTest, PauseBeforeTheAnswerReleasesTheInhibitionWhenItArrives) {
    StandInSessionManager manager;
    ASSERT_TRUE(manager.serve(_service));
    SleepInhibitor inhibitor(_client);
    inhibitor.setPlaying(true);
    inhibitor.setPlaying(false);
    ASSERT_TRUE(waitUntil([&] { return manager.calls.size() == 2; }, 5000));
    EXPECT_EQ(manager.calls, (QStringList{QStringLiteral("Inhibit 4"), QStringLiteral("Uninhibit 41")}));
    EXPECT_FALSE(inhibitor.inhibited());
}

TEST_F(SessionBusTest, WithoutASessionManagerPlaybackGoesOnAndTheFailureIsLoggedOnce) {
    LogCapture log;
    SleepInhibitor inhibitor(_client);
    for (bool playing : {true, false, true}) {
        inhibitor.setPlaying(playing);
        waitUntil([] { return false; }, 200);
    }
    EXPECT_FALSE(inhibitor.inhibited());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("sleep inhibition error: ")).size(), 1);

    SleepInhibitor noBus{QDBusConnection(QString())};
    noBus.setPlaying(true);
    EXPECT_FALSE(noBus.inhibited());
}

}  // namespace
}  // namespace tamsel::host
