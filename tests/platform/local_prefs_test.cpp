/*
 * Drives MethodChannel and LocalPrefs through awaitTask, with a lambda or FakeHost standing in for
 * the host. A get or set on LocalPrefs travels as a prefGet or prefSet call on the channel, unless
 * memory already answers it or an earlier call failed. The tests tell the two paths apart by
 * counting what the handler receives and by looking into the host's own map. After a failure
 * LocalPrefs keeps working from memory, and nativeAvailable() turns false.
 */
#include "platform/local_prefs.h"

#include "await_task.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace tamsel {
namespace {

using test::awaitTask;

// A host that keeps preferences in a map and counts the calls it gets.
struct FakeHost {
    QVariantMap stored;
    QStringList calls;
    // What "prefGet" answers instead of the stored value, when set.
    std::optional<MethodResult> forcedGetAnswer;

    // The handler captures this, so the FakeHost must outlive any call made on the channel. Its
    // parameters are taken by value because a coroutine keeps copies of those in its frame, where
    // references could dangle.
    void install(MethodChannel &channel) {
        channel.setHostHandler([this](QString method, QVariant arguments) -> QCoro::Task<MethodResult> {
            // Recorded before the method is examined, so forced answers and unknown methods count
            // as calls too.
            calls << method;
            const QVariantMap args = arguments.toMap();
            const QString key = args.value(QStringLiteral("key")).toString();
            if (method == u"prefGet") {
                if (forcedGetAnswer) co_return *forcedGetAnswer;
                // QVariantMap::value() gives an invalid QVariant for a missing key, which is how
                // an unset preference is answered: a success carrying null, not a failure.
                co_return MethodResult::success(stored.value(key));
            }
            if (method == u"prefSet") {
                stored.insert(key, args.value(QStringLiteral("value")));
                co_return MethodResult::success();
            }
            co_return MethodResult::failure(QStringLiteral("unknown method"));
        });
    }
};

TEST(MethodChannel, CallsFailAtOnceWithoutAHandlerAndReachTheOtherSideWithOne) {
    MethodChannel channel(QString::fromLatin1(kPermissionsChannelName));
    EXPECT_EQ(channel.name(), "de.tamsel.tamsel_fm/permissions");
    EXPECT_FALSE(channel.hasHostHandler());
    EXPECT_FALSE(channel.hasMethodCallHandler());

    // Without a handler the call still completes, with an error naming both method and channel.
    const auto toHost = awaitTask(channel.invokeMethod(QStringLiteral("openNotificationSettings")));
    ASSERT_TRUE(toHost);
    EXPECT_EQ(toHost->error,
              "No implementation found for method openNotificationSettings on channel de.tamsel.tamsel_fm/permissions");
    const auto toApp = awaitTask(channel.callApp(QStringLiteral("onNotificationPermissionResult"), false));
    ASSERT_TRUE(toApp);
    EXPECT_TRUE(toApp->failed());

    QVariant seen;
    channel.setMethodCallHandler([&](QString method, QVariant args) -> QCoro::Task<MethodResult> {
        if (method == u"onNotificationPermissionResult") seen = args;
        co_return MethodResult::success();
    });
    const auto answered = awaitTask(channel.callApp(QStringLiteral("onNotificationPermissionResult"), false));
    ASSERT_TRUE(answered);
    EXPECT_FALSE(answered->failed());
    EXPECT_FALSE(answered->value.isValid());  // the application answers null
    // Also proves that the handler ran: seen starts as an invalid QVariant, which does not equal
    // one holding false.
    EXPECT_EQ(seen, QVariant(false));

    // An empty handler unregisters the old one, so calls to the application fail again as they did
    // at the start.
    channel.setMethodCallHandler({});
    EXPECT_TRUE(awaitTask(channel.callApp(QStringLiteral("onNotificationPermissionResult"), true))->failed());
}

TEST(LocalPrefs, WithoutHostHandlerFallsBackToMemory) {
    MethodChannel channel(QString::fromLatin1(kPermissionsChannelName));
    LocalPrefs prefs(channel);
    // value() unwraps what awaitTask returns; the nullopt compared here is the preference's own
    // "not set".
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("favouriteStation"))).value(), std::nullopt);
    EXPECT_FALSE(prefs.nativeAvailable());

    ASSERT_TRUE(awaitTask(prefs.set(QStringLiteral("favouriteStation"), QStringLiteral("lofi"))));
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("favouriteStation"))).value(), QStringLiteral("lofi"));
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("notifDialogShown"))).value(), std::nullopt);
}

TEST(LocalPrefs, AfterTheFirstFailedCallTheChannelIsNeverAskedAgain) {
    MethodChannel channel(QString::fromLatin1(kPermissionsChannelName));
    int calls = 0;
    channel.setHostHandler([&](QString, QVariant) -> QCoro::Task<MethodResult> {
        ++calls;
        co_return MethodResult::failure(QStringLiteral("platform error"));
    });
    LocalPrefs prefs(channel);
    // The failing call is a set, yet its value must survive in memory for the get below.
    awaitTask(prefs.set(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(prefs.nativeAvailable());
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("a"))).value(), QStringLiteral("1"));  // the value set stays
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("b"))).value(), std::nullopt);
    awaitTask(prefs.set(QStringLiteral("b"), QStringLiteral("2")));
    // Two sets and two gets have run by now, and only the first set reached the handler.
    EXPECT_EQ(calls, 1);
}

TEST(LocalPrefs, WithAHostReadsOnceThenServesFromMemory) {
    MethodChannel channel(QString::fromLatin1(kPermissionsChannelName));
    FakeHost host;
    host.stored.insert(QStringLiteral("favouriteStation"), QStringLiteral("rock"));
    host.install(channel);
    LocalPrefs prefs(channel);

    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("favouriteStation"))).value(), QStringLiteral("rock"));
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("favouriteStation"))).value(), QStringLiteral("rock"));
    // The second get was served from memory, so two reads made one call.
    EXPECT_EQ(host.calls, QStringList{"prefGet"});
    // Unset keys answer null: not remembered, so the host is asked again.
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("notifDialogShown"))).value(), std::nullopt);
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("notifDialogShown"))).value(), std::nullopt);
    // One call for favouriteStation plus two for the unset key.
    EXPECT_EQ(host.calls.count("prefGet"), 3);

    awaitTask(prefs.set(QStringLiteral("notifDialogShown"), QStringLiteral("1")));
    // A set goes to the host and into memory, so the get that follows leaves the prefGet count at
    // 3.
    EXPECT_EQ(host.stored.value(QStringLiteral("notifDialogShown")), QStringLiteral("1"));
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("notifDialogShown"))).value(), QStringLiteral("1"));
    EXPECT_EQ(host.calls.count("prefGet"), 3);
    EXPECT_TRUE(prefs.nativeAvailable());
}

TEST(LocalPrefs, AnAnswerThatIsNeitherStringNorNullCountsAsAFailure) {
    MethodChannel channel(QString::fromLatin1(kPermissionsChannelName));
    FakeHost host;
    // A successful answer of the wrong type: the integer must be rejected, not converted to the
    // string "42".
    host.forcedGetAnswer = MethodResult::success(42);
    host.install(channel);
    LocalPrefs prefs(channel);
    EXPECT_EQ(awaitTask(prefs.get(QStringLiteral("favouriteStation"))).value(), std::nullopt);
    EXPECT_FALSE(prefs.nativeAvailable());
    awaitTask(prefs.set(QStringLiteral("favouriteStation"), QStringLiteral("x")));
    // The forced answer affects prefGet alone, so a prefSet would have been stored here. The empty
    // map shows that none was sent after the bad answer.
    EXPECT_TRUE(host.stored.isEmpty());
}

}  // namespace
}  // namespace tamsel
