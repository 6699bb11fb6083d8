// The app root and the main shell in an offscreen window, on test doubles: HTTP from
// FakeHttpClient, time from VirtualTime, the audio handler on FakeAudioPlayer, and the permissions
// channel with a host side that the test plays.
#include "app/app_main.h"
#include "app/main_shell.h"
#include "app/notification_dialog.h"
#include "app/tamsel_fm_app.h"
#include "audio/audio_startup.h"
#include "fake_playback.h"
#include "live/live_radio_service.h"
#include "platform/debug_log.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_session.h"
#include "platform/fake_http_client.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "platform/virtual_time.h"
#include "radio/mini_player_bar.h"
#include "radio_world.h"
#include "requests/request_service.h"
#include "ui/glass_nav_bar.h"
#include "weather/city_weather.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace tamsel {
namespace {

// Requests to this path stand for polls: the polling tests count them through requestCount().
const QString kStatuses = QStringLiteral("/api/stream/statuses");

// The fixture puts the doubles together, swaps two globals for the length of a test and puts them
// back afterwards. Nothing is opened by the constructor; a test calls openRoot() or makeShell()
// itself, so it can set flags first.
class AppTest : public ::testing::Test, protected RadioWorld {
protected:
    AppTest() {
        // One station is enough here. Its id "pop" is also the key in the status answer, so the
        // two fit together. Other paths get an empty JSON list with status 200, so the other
        // services' requests succeed as well.
        http->setResponder([](const HttpRequest &r) {
            const QString path = r.url.path();
            if (path == QLatin1String("/fm/api/stations"))
                return HttpResponse::answer(200, QStringLiteral(R"({"stations":[
                    {"id":"pop","name":"Pop","genre":"Pop","availability":"available","streamUrl":"https://s/pop"}]})"));
            if (path == kStatuses)
                return HttpResponse::answer(200, QStringLiteral(R"({"pop":{"listeners":3,"title":"Song"}})"));
            return HttpResponse::answer(200, QStringLiteral("[]"));
        });
        AudioHandlerDeps deps;
        deps.session = &session;
        deps.lifecycle = &lifecycle;
        handler = handlerOnFakePlayer<SimpleAudioHandler>(time, nullptr, std::move(deps));
        // The global is a plain pointer and takes no ownership; the handler member keeps the
        // object alive. The old value is kept so that the next test finds the global as it was.
        savedHandler = _audioHandler;
        _audioHandler = handler.get();
        savedBanner = _showAudioStatus;
        // Off by default, so only the banner test, which sets it before opening the root, has to
        // deal with it.
        _showAudioStatus = false;
        // Calls the application makes to the host.
        channel.setHostHandler([this](QString method, QVariant) -> QCoro::Task<MethodResult> {
            // Only the method name is recorded, and the call succeeds with no value. Tests clear
            // the list before the step whose calls they want to see.
            hostCalls << method;
            co_return MethodResult::success();
        });
    }
    // The root goes first, while the handler, the channel and the other members it was given still
    // exist. A test that deletes the root itself must set the pointer to null, which makes this
    // delete harmless.
    ~AppTest() override {
        delete root;
        _audioHandler = savedHandler;
        _showAudioStatus = savedBanner;
    }

    // The shell has no parent, so the caller must take ownership: the root does through its
    // factory, one test with a unique_ptr. Each call makes new request and weather services on the
    // shared fake HTTP client.
    MainShell *makeShell() {
        return new MainShell([this] { return makeService(); }, startupAudioLink(),
                             MainShell::TabServices{std::make_shared<RequestService>(http, LiveSettings::defaults()),
                                                    std::make_shared<WeatherService>(http, LiveSettings::defaults())},
                             lifecycle);
    }

    // Without an argument the root uses the fixture's preferences. The function returns void
    // because ASSERT_TRUE needs that; a failed assertion leaves this function but does not stop
    // the calling test.
    void openRoot(LocalPrefs *withPrefs = nullptr) {
        AppServices services;
        services.clock = time.get();
        services.scheduler = time;
        services.http = http;
        services.channel = &channel;
        services.prefs = withPrefs ? withPrefs : &prefs;
        services.lifecycle = &lifecycle;
        services.audio = startupAudioLink();
        root = new TamselFMApp(std::move(services), [this] { return makeShell(); });
        root->resize(1280, 720);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }

    // The host reports the notification permission.
    void permissionResult(QVariant allowed) {
        // The task must be finished on return, without an event loop or a step of virtual time, so
        // a test can start counting the delay right after this call.
        auto task = channel.callApp(QStringLiteral("onNotificationPermissionResult"), allowed);
        ASSERT_TRUE(task.isReady());
    }

    // Looks only at direct children of the root. A dialog that is closed but not yet destroyed is
    // still found, so check its visibility or deliver deferred deletes before expecting an empty
    // list.
    QList<NotificationRecoveryDialog *> dialogs() const {
        return root->findChildren<NotificationRecoveryDialog *>(Qt::FindDirectChildrenOnly);
    }

    LogCapture log;
    FakeAudioSession session;
    AppLifecycle lifecycle;
    // Declared after session and lifecycle, whose addresses it was given, and therefore destroyed
    // before them.
    std::unique_ptr<SimpleAudioHandler> handler;
    FmBaseHandler *savedHandler = nullptr;
    bool savedBanner = false;
    QStringList hostCalls;
    TamselFMApp *root = nullptr;
};

TEST_F(AppTest, TheCompactPlayerStandsUnderTheOtherTabsOnly) {
    openRoot();
    MainShell *shell = root->shell();
    EXPECT_EQ(shell->tab(), 0);
    EXPECT_EQ(shell->compactPlayer(), nullptr);
    EXPECT_TRUE(shell->tabPage(0)->isVisible());

    QTest::mouseClick(shell->navBar()->itemButton(1), Qt::LeftButton);
    EXPECT_EQ(shell->tab(), 1);
    EXPECT_EQ(shell->navBar()->selectedIndex(), 1);
    ASSERT_NE(shell->compactPlayer(), nullptr);
    EXPECT_TRUE(shell->compactPlayer()->isVisible());
    EXPECT_TRUE(shell->tabPage(1)->isVisible());
    EXPECT_FALSE(shell->tabPage(0)->isVisible());
    // Above the navigation bar, 86 from the bottom.
    const QRect bar =
        shell->compactPlayer()->geometry().translated(shell->compactPlayer()->parentWidget()->mapTo(shell, QPoint()));
    // QRect::bottom() is top + height - 1, hence the extra 1: with a shell 720 high and a padding
    // of 86, the last row of the bar is 633.
    EXPECT_EQ(bar.bottom(), shell->height() - MainShell::kCompactPlayerBottomPadding - 1);
    EXPECT_LE(bar.width(), 1200);
    EXPECT_GE(bar.width(), 1100);  // as wide as the window allows
    // QRect::center() rounds down for an even width: a bar 1200 wide in a shell of 1280 spans 40
    // to 1239, which gives 639, one less than 640.
    EXPECT_EQ(bar.center().x(), shell->width() / 2 - 1);

    // A QPointer turns null when its object is destroyed, so the later check shows that the bar is
    // deleted on the radio tab and not merely hidden.
    QPointer<MiniPlayerBar> compact = shell->compactPlayer();
    QTest::mouseClick(shell->navBar()->itemButton(2), Qt::LeftButton);
    EXPECT_EQ(shell->compactPlayer(), compact.data());  // the same bar under both tabs

    QTest::mouseClick(shell->navBar()->itemButton(0), Qt::LeftButton);
    EXPECT_EQ(shell->compactPlayer(), nullptr);
    EXPECT_TRUE(compact.isNull());
    EXPECT_TRUE(shell->tabPage(0)->isVisible());

    // Tapping the shown tab changes nothing.
    QTest::mouseClick(shell->navBar()->itemButton(0), Qt::LeftButton);
    EXPECT_EQ(shell->tab(), 0);
}

TEST_F(AppTest, PollingStopsInTheBackgroundAndResumesWithAPollAtOnce) {
    openRoot();
    MainShell *shell = root->shell();
    int resumed = 0;
    auto sub = lifecycle.onResumed([&] { ++resumed; });
    // A small step of virtual time lets the start-up's poll happen before the count is taken as
    // the baseline.
    time->advance(Millis(1));
    const int atStart = http->requestCount(kStatuses);
    ASSERT_GE(atStart, 1);  // the radio tab started the service

    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent() delivers synchronously, so the effect can be checked on the next line.
    QApplication::sendEvent(root, &deactivate);
    EXPECT_TRUE(shell->service().pollingPaused());
    // Four polling periods of 15 seconds pass without a request.
    time->advance(Millis(60000));
    EXPECT_EQ(http->requestCount(kStatuses), atStart);

    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(root, &activate);
    EXPECT_FALSE(shell->service().pollingPaused());
    // No time has passed since the activation, so this request is the immediate poll. The next one
    // comes a full 15 seconds later, which makes atStart + 2.
    EXPECT_EQ(http->requestCount(kStatuses), atStart + 1);
    EXPECT_EQ(resumed, 1);
    time->advance(Millis(15000));
    EXPECT_EQ(http->requestCount(kStatuses), atStart + 2);

    // Activation while in the foreground already is no resume.
    QApplication::sendEvent(root, &activate);
    EXPECT_EQ(resumed, 1);

    for (auto change : {MainShell::Lifecycle::hidden, MainShell::Lifecycle::paused, MainShell::Lifecycle::inactive}) {
        shell->onLifecycle(change);
        EXPECT_TRUE(shell->service().pollingPaused());
        shell->onLifecycle(MainShell::Lifecycle::resumed);
        EXPECT_FALSE(shell->service().pollingPaused());
    }
}

TEST_F(AppTest, AWindowThatOpensWithoutFocusWaitsForItsFirstActivationToPoll) {
    // The shell stands alone here, without a root that would pass window events on, so the test
    // calls onLifecycle() itself. The local owner destroys it before the fixture's members go.
    std::unique_ptr<MainShell> shell(makeShell());
    time->advance(Millis(1));
    const int atStart = http->requestCount(kStatuses);
    ASSERT_EQ(atStart, 1);  // the start-up's own poll
    EXPECT_TRUE(shell->service().pollingPaused());
    time->advance(Millis(60000));
    EXPECT_EQ(http->requestCount(kStatuses), atStart);

    shell->onLifecycle(MainShell::Lifecycle::resumed);
    EXPECT_EQ(http->requestCount(kStatuses), atStart + 1);
    time->advance(Millis(15000));
    EXPECT_EQ(http->requestCount(kStatuses), atStart + 2);
}

TEST_F(AppTest, TheAudioBannerGoesAfterSixSeconds) {
    _showAudioStatus = true;
    openRoot();
    // The two steps enclose the limit: still set at 5999 ms, cleared at 6000 ms.
    time->advance(Millis(5999));
    EXPECT_TRUE(_showAudioStatus);
    time->advance(Millis(1));
    EXPECT_FALSE(_showAudioStatus);
}

TEST_F(AppTest, ANegativePermissionResultShowsTheRecoveryDialogOnceASecondLater) {
    openRoot();
    permissionResult(false);
    time->advance(Millis(999));
    EXPECT_TRUE(dialogs().isEmpty());
    time->advance(Millis(1));
    ASSERT_EQ(dialogs().size(), 1);
    NotificationRecoveryDialog *dialog = dialogs().first();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(hostCalls.count(QStringLiteral("prefSet")), 1);
    // The window beneath is hidden from the keyboard and from assistive technology meanwhile.
    EXPECT_FALSE(root->shell()->isVisible());

    // "Später" closes without a call to the host.
    hostCalls.clear();
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(root->shell()->isVisible());
    EXPECT_TRUE(hostCalls.isEmpty());

    // Never a second time, also not for a null result.
    permissionResult(false);
    permissionResult(QVariant());
    time->advance(Millis(5000));
    // Delivers pending deleteLater() calls, which advancing virtual time does not do; otherwise
    // the closed dialog could still be found as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialogs().isEmpty());
}

TEST_F(AppTest, ActivatingOpensTheSettingsAndAFailureIsLogged) {
    openRoot();
    permissionResult(QVariant());  // null counts as not allowed
    time->advance(Millis(1000));
    ASSERT_EQ(dialogs().size(), 1);
    hostCalls.clear();
    QTest::mouseClick(dialogs().first()->activateButton(), Qt::LeftButton);
    // Comparing the whole list also proves that the click made no other call.
    EXPECT_EQ(hostCalls, QStringList{QStringLiteral("openNotificationSettings")});

    // Without a host handler the call fails and the failure is logged.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    channel.setHostHandler({});
    // Preferences on a separate channel know nothing of the dialog shown above, so the second root
    // can show it again.
    MethodChannel other{QStringLiteral("other")};
    LocalPrefs freshPrefs{other};
    // The first root must be gone before the next one opens, since both use the same channel and
    // its method call handler.
    delete root;
    root = nullptr;
    openRoot(&freshPrefs);
    permissionResult(false);
    time->advance(Millis(1000));
    ASSERT_EQ(dialogs().size(), 1);
    QTest::mouseClick(dialogs().first()->activateButton(), Qt::LeftButton);
    ASSERT_EQ(log.linesStartingWith(QStringLiteral("Notification settings error: ")).size(), 1);
}

TEST_F(AppTest, OtherResultsShowNothingAndTheHandlerGoesWithTheRoot) {
    openRoot();
    permissionResult(true);
    // An unknown method must also complete at once and start no dialog.
    auto other = channel.callApp(QStringLiteral("somethingElse"), true);
    ASSERT_TRUE(other.isReady());
    time->advance(Millis(3000));
    EXPECT_TRUE(dialogs().isEmpty());

    // A result while the root is not shown shows nothing either.
    root->hide();
    permissionResult(false);
    time->advance(Millis(3000));
    EXPECT_TRUE(dialogs().isEmpty());

    EXPECT_TRUE(channel.hasMethodCallHandler());
    delete root;
    root = nullptr;
    EXPECT_FALSE(channel.hasMethodCallHandler());
    time->advance(Millis(3000));  // no timer of the gone root fires into it
}

// Needs no fixture: deliverGuarded() catches the exception, logs its message and a stack line, and
// returns false. A call that does not throw passes its own result through and logs nothing, so the
// count stays at 2.
TEST(ErrorHook, AnErrorWhileHandlingAnEventGivesTwoLinesAndTheProgramGoesOn) {
    LogCapture log;
    const bool handled = deliverGuarded([]() -> bool { throw std::runtime_error("layout exploded"); });
    EXPECT_FALSE(handled);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[0], QStringLiteral("Qt error: layout exploded"));
    EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("Stack:")));
    EXPECT_TRUE(deliverGuarded([] { return true; }));
    EXPECT_EQ(log.lines().size(), 2);
}

}  // namespace
}  // namespace tamsel
