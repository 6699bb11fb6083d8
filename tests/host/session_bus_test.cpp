// The title-bar theme from the desktop portal and the sleep inhibition, each against a stand-in on
// a private session bus.
#include "linux/color_scheme.h"
#include "linux/sleep_inhibitor.h"
#include "platform/debug_log.h"

#include "async_wait.h"
#include "audio/private_bus.h"
#include "stand_ins.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tamsel::host {
namespace {

using tamsel::testing::PrivateSessionBus;
using tamsel::testing::StandInInhibitor;
using tamsel::testing::StandInPortal;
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
        // Empty means that the callback must not run at all.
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
        // The portal serves all the cases, so its count of reads keeps growing and has to be
        // compared with the value before this watcher.
        const int readsBefore = portal.reads;
        ColorSchemeWatcher watcher(_client, [&](TitleBarTheme t) { applied.push_back(t); });
        ASSERT_TRUE(waitUntil([&] { return portal.reads > readsBefore; }, 5000));
        // The result is ignored because the checks below decide. Where no theme is expected the
        // full 200 ms pass, which gives a wrong callback time to show up.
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
    // Waits for the initial theme first, so that the start-up reading cannot be mixed up with the
    // changes that follow.
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 1; }, 5000));

    // Carries 1, which under color-scheme means dark, so only the key tells this change from the
    // next one.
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
    // The condition is never true: this just turns the event loop for 300 ms.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(applied.empty());
}

TEST_F(SessionBusTest, SleepIsKeptByTheFirstWayTheDesktopOffersAndReleasedOnPause) {
    using Kind = StandInInhibitor::Kind;
    using Way = SleepInhibitor::Way;
    struct Service {
        Kind kind;
        bool refuses = false;
    };
    struct Case {
        const char *why;
        std::vector<Service> services;
        std::size_t taken;  // index into services
        Way way;
    };
    // The order within services is the order of registration, not of preference. In the second
    // case the screen saver is registered first, yet index 1, the power manager, must be taken.
    const std::vector<Case> cases = {
        {"the portal comes first", {{Kind::portal}, {Kind::powerManagement}, {Kind::gnomeSession}}, 0, Way::portal},
        {"KDE or Xfce: the power manager", {{Kind::screenSaver}, {Kind::powerManagement}}, 1, Way::powerManagement},
        {"only a screen saver", {{Kind::screenSaver}}, 0, Way::screenSaver},
        {"GNOME without a portal", {{Kind::gnomeSession}}, 0, Way::gnomeSession},
        {"a portal that refuses: the next way", {{Kind::portal, true}, {Kind::gnomeSession}}, 1, Way::gnomeSession},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::unique_ptr<StandInInhibitor>> services;
        for (const Service &s : c.services) {
            services.push_back(std::make_unique<StandInInhibitor>(s.kind, s.refuses));
            ASSERT_TRUE(services.back()->serve(_service));
        }
        StandInInhibitor &taken = *services[c.taken];
        {
            SleepInhibitor inhibitor(_client);
            inhibitor.setPlaying(true);
            inhibitor.setPlaying(true);  // a second report of the same state asks nothing more
            ASSERT_TRUE(waitUntil([&] { return inhibitor.inhibited(); }, 5000));
            EXPECT_EQ(inhibitor.way(), c.way);
            // Exactly one entry, although setPlaying(true) was called twice.
            EXPECT_EQ(taken.calls, QStringList{QStringLiteral("Inhibit")});
            // Looks at held inhibitions rather than calls, since a portal that refuses has been
            // asked but must hold nothing.
            for (const auto &s : services) {
                if (s.get() != &taken) {
                    EXPECT_TRUE(s->active.isEmpty());
                }
            }

            inhibitor.setPlaying(false);
            // Waits for the service's side: the release has to cross the bus before active becomes
            // empty.
            ASSERT_TRUE(waitUntil([&] { return taken.active.isEmpty(); }, 5000))
                << taken.calls.join(", ").toStdString();
            EXPECT_TRUE(taken.calls.last().startsWith(QStringLiteral("release ")));
            EXPECT_FALSE(inhibitor.inhibited());

            // Playing again asks the way that agreed first, and the end releases it.
            const qsizetype before = taken.calls.size();
            inhibitor.setPlaying(true);
            ASSERT_TRUE(waitUntil([&] { return inhibitor.inhibited(); }, 5000));
            // One more call and no more: with one Inhibit and one release recorded, the count goes
            // from 2 to 3.
            EXPECT_EQ(taken.calls.size(), before + 1);
        }
        // The inhibitor was destroyed while still playing, so this release comes from its end, not
        // from a pause.
        EXPECT_TRUE(waitUntil([&] { return taken.active.isEmpty(); }, 5000)) << taken.calls.join(", ").toStdString();
    }
}

TEST_F(SessionBusTest, AnAnswerAfterPauseOrAfterTheEndIsReleasedWhenItArrives) {
    StandInInhibitor portal(StandInInhibitor::Kind::portal);
    ASSERT_TRUE(portal.serve(_service));
    {
        SleepInhibitor inhibitor(_client);
        inhibitor.setPlaying(true);
        // No event loop runs between the two calls, so the answer to the first request cannot have
        // been handled when the pause comes. The two calls awaited next are the request and its
        // release.
        inhibitor.setPlaying(false);
        ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == 2; }, 5000));
        EXPECT_TRUE(portal.active.isEmpty());
        EXPECT_FALSE(inhibitor.inhibited());

        // Paused and playing again while the answer is on its way: held once it arrives.
        inhibitor.setPlaying(true);
        inhibitor.setPlaying(false);
        inhibitor.setPlaying(true);
        ASSERT_TRUE(waitUntil([&] { return inhibitor.inhibited(); }, 5000));
        // One inhibition, not two: the quick change of state must leave neither a second one held
        // nor none.
        EXPECT_EQ(portal.active.size(), 1);
    }
    ASSERT_TRUE(waitUntil([&] { return portal.active.isEmpty(); }, 5000));

    // The program ends before the answer arrives.
    const qsizetype before = portal.calls.size();
    {
        SleepInhibitor inhibitor(_client);
        inhibitor.setPlaying(true);
    }
    // Both conditions are needed. Before the request arrives, active is empty as well, so that
    // alone would pass too early; before + 2 requires the request and its release.
    EXPECT_TRUE(waitUntil([&] { return portal.calls.size() == before + 2 && portal.active.isEmpty(); }, 5000))
        << portal.calls.join(", ").toStdString();
}

// No service is registered on this bus, so every request fails. Four ways were tried, and their
// reasons joined by "; " give the three separators counted below.
TEST_F(SessionBusTest, WithNoWayToKeepAwakePlaybackGoesOnAndTheFailureIsLoggedOnce) {
    LogCapture log;
    SleepInhibitor inhibitor(_client);
    const auto logged = [&] { return log.linesStartingWith(QStringLiteral("sleep inhibition error: ")); };
    inhibitor.setPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return !logged().isEmpty(); }, 5000));
    // Every way was asked, and the line names why each refused.
    EXPECT_EQ(logged().constFirst().count(QStringLiteral("; ")), 3) << logged().constFirst().toStdString();
    inhibitor.setPlaying(false);
    // A second start of playback after the failure. The 300 ms that follow give a repeated log
    // line time to appear before the lines are counted.
    inhibitor.setPlaying(true);
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(inhibitor.inhibited());
    EXPECT_EQ(logged().size(), 1);

    // A connection with an empty name is not connected. Playing must then simply leave nothing
    // inhibited, and no waiting is needed to see it.
    SleepInhibitor noBus{QDBusConnection(QString())};
    noBus.setPlaying(true);
    EXPECT_FALSE(noBus.inhibited());
}

}  // namespace
}  // namespace tamsel::host
