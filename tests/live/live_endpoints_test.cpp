// The live endpoints end to end: the real HTTP client against a real server on 127.0.0.1 that
// answers the way a broken or slow network would. Polling time is virtual; only HTTP is real.
#include "live/live_radio_service.h"

#include "platform/debug_log.h"
#include "platform/virtual_time.h"

#include "await_task.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

using test::awaitTask;
using test::LocalHttpServer;

const char *kStationsBody =
    R"({"stations":[{"id":"pop","name":"Pop","availability":"available","streamUrl":"https://s/pop"}]})";
// The listener count arrives as text and must come out as the number 5, and the type audio/mpeg
// must be labelled MP3.
const char *kStatusesBody = R"({"pop":{"listeners":"5","title":"Song","artist":"A","server_type":"audio/mpeg"}})";
const char *kScheduleBody = R"([{"day":"Montag","timeStart":"06:00","timeEnd":"10:00","show":"Morgen","host":"Ana"}])";

// Every test gets a fresh server, clock, service and counter. A test calls startWith first, then
// waits for service->start(), and reads the results from the service, the captured log and the
// notification count.
class LiveEndpointsTest : public ::testing::Test {
protected:
    // Routes first, then start(); unset routes answer 404.
    void startWith(std::string stations, std::string statuses, std::string schedule = kScheduleBody) {
        route("/fm/api/stations", std::move(stations));
        route("/api/stream/statuses", std::move(statuses));
        route("/fm/api/schedule", std::move(schedule));
        server.start();
        const LiveSettings settings{server.base(), server.base() + '/', QStringLiteral("https://tamsel.fm")};
        // Short time-outs so the stalling server provokes them quickly.
        service = std::make_unique<LiveRadioService>(makeHttpClient(), *time, time, prefs, settings,
                                                     LiveTimeouts{Millis(300), Millis(300), Millis(300)});
        // The listener is added before a test starts the service, so no notification of the first
        // load is missed. That load has three parts, stations, statuses and schedule, so a count
        // of 3 means one for each.
        counting = service->addListener([this] { ++notifications; });
    }
    // A body, "STALL" (held until the test ends), or "503".
    void route(const std::string &path, std::string body) {
        if (body == "STALL")
            server.stall(path);
        else if (body == "503")
            server.reply(path, 503, R"({"error":"busy"})");
        else
            server.reply(path, 200, std::move(body));
    }

    // Members are destroyed in reverse order: the subscription goes first, then the service, and
    // after it the preferences, clock, server and log that were set up before it. Keep new members
    // that the service uses above it.
    LogCapture log;
    LocalHttpServer server;
    // The test bodies do not move this clock on, so the poll timer stays pending and the checks
    // see the first round of requests alone.
    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    MethodChannel channel{QString::fromLatin1(kPermissionsChannelName)};
    LocalPrefs prefs{channel};
    std::unique_ptr<LiveRadioService> service;
    int notifications = 0;
    Subscription counting;
};

TEST_F(LiveEndpointsTest, LoadsStationsStatusesAndProgramme) {
    startWith(kStationsBody, kStatusesBody);
    // An ASSERT, because the checks after it read what the load has left behind and mean nothing
    // if the task did not finish.
    ASSERT_TRUE(awaitTask(service->start()));
    ASSERT_EQ(service->stations().size(), 1u);
    EXPECT_EQ(service->selectedId(), QStringLiteral("pop"));
    ASSERT_TRUE(service->statusOf(QStringLiteral("pop")));
    EXPECT_EQ(service->statusOf(QStringLiteral("pop"))->listeners, 5);
    EXPECT_EQ(service->statusOf(QStringLiteral("pop"))->formatLabel(), "MP3");
    EXPECT_EQ(service->schedule().size(), 1u);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(time->pendingTimers(), 1);  // the poll timer runs
}

TEST_F(LiveEndpointsTest, BareArrayOfStationsAndAProgrammeThatIsNoList) {
    // The entry with the empty id is dropped, so two of three stations remain and index 1 is "b".
    // Its availability "soon" is not a known word and becomes unknown without the station being
    // lost. The first remaining station is selected.
    startWith(R"([{"id":"a"},{"id":""},{"id":"b","availability":"soon"}])", kStatusesBody, R"({"day":"Montag"})");
    ASSERT_TRUE(awaitTask(service->start()));
    ASSERT_EQ(service->stations().size(), 2u);
    EXPECT_EQ(service->stations()[1].availability, Availability::unknown);
    EXPECT_EQ(service->selectedId(), QStringLiteral("a"));
    EXPECT_TRUE(service->schedule().empty());
    EXPECT_EQ(notifications, 3);  // the programme load notifies all the same
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(LiveEndpointsTest, ObjectWithoutStationsGivesAnEmptyList) {
    // The list sits under "data" and not under "stations", so it is not picked up. This counts as
    // an empty answer, not an error: loading ends, nothing is selected and nothing is logged.
    startWith(R"({"data":[{"id":"a"}]})", kStatusesBody);
    ASSERT_TRUE(awaitTask(service->start()));
    EXPECT_TRUE(service->stations().empty());
    EXPECT_FALSE(service->loading());
    EXPECT_EQ(service->selectedId(), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(LiveEndpointsTest, StatusesAnswering503ChangeNothingAndNotifyNobody) {
    startWith(kStationsBody, "503");
    ASSERT_TRUE(awaitTask(service->start()));
    EXPECT_FALSE(service->statusesLoaded());
    EXPECT_TRUE(service->statuses().empty());
    // A failed status request is passed over silently, which leaves two of the usual three
    // notifications.
    EXPECT_EQ(notifications, 2);  // stations and schedule only
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(LiveEndpointsTest, BodiesThatAreNotJsonAreLoggedAndKeepThePreviousData) {
    // Three ways of not being JSON: a proxy's HTML page, plain text, and an object that is cut
    // off. Each part must fail on its own without stopping the others.
    startWith("<html>502 Bad Gateway</html>", "not json", "{\"broken\":");
    ASSERT_TRUE(awaitTask(service->start()));
    EXPECT_TRUE(service->stations().empty());
    EXPECT_FALSE(service->loading());
    EXPECT_TRUE(service->schedule().empty());
    EXPECT_FALSE(service->statusesLoaded());
    EXPECT_EQ(log.linesStartingWith("stations error: parse error").size(), 1);
    EXPECT_EQ(log.linesStartingWith("statuses error: parse error").size(), 1);
    EXPECT_EQ(log.linesStartingWith("schedule error: parse error").size(), 1);
    // The three prefixes above account for one line each, so a total of 3 shows that nothing else
    // was logged.
    EXPECT_EQ(log.lines().size(), 3) << log.lines().join('\n').toStdString();
    // Unlike an answer of 503, a status body that cannot be parsed still notifies the listeners.
    EXPECT_EQ(notifications, 3);
}

TEST_F(LiveEndpointsTest, TimeOutsAbandonTheWaitAndLogOnce) {
    startWith("STALL", "STALL", "STALL");
    ASSERT_TRUE(awaitTask(service->start()));
    EXPECT_TRUE(service->stations().empty());
    EXPECT_FALSE(service->loading());
    QStringList lines = log.lines();
    // The three requests run out of time independently and may be logged in any order. Sorting
    // makes the comparison stable, with schedule before stations before statuses.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"schedule error: time-out after 300 ms", "stations error: time-out after 300 ms",
                                  "statuses error: time-out after 300 ms"}));
    // A time-out notifies for all three parts, so listeners learn that loading has ended even
    // though no data came.
    EXPECT_EQ(notifications, 3);
}

}  // namespace
}  // namespace tamsel
