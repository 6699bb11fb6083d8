// The live radio service on test doubles: HTTP answers from FakeHttpClient, time from VirtualTime,
// preferences in memory (a channel without host). Everything completes synchronously unless the
// fake holds requests or an answer is big enough to be read on the worker.
#include "live/live_radio_service.h"
#include "live/live_parse.h"

#include "platform/debug_log.h"
#include "platform/fake_http_client.h"
#include "platform/virtual_time.h"

#include "await_task.h"
#include "radio_world.h"

#include <gtest/gtest.h>

#include <QHash>

namespace tamsel {
namespace {

// The paths serve both as keys of the answers map and as arguments to requestCount(). The host
// plays no part in the lookup; the first test checks it through the full URLs.
const QString kStations = QStringLiteral("/fm/api/stations");
const QString kStatuses = QStringLiteral("/api/stream/statuses");
const QString kSchedule = QStringLiteral("/fm/api/schedule");

// The one available station stands second, so a selection of "pop" shows that availability decided
// it and not the place in the list. Tests that need the plain first station bring their own list.
const char *kThreeStations = R"({"stations":[
    {"id":"rock","name":"Rock","genre":"Rock","availability":"maintenance","streamUrl":"https://s/rock"},
    {"id":"pop","name":"Pop","genre":"Pop","availability":"available","streamUrl":"https://s/pop"},
    {"id":"jazz","name":"Jazz","genre":"Jazz","availability":"coming_soon","streamUrl":"https://s/jazz"}]})";

// Rock's count goes out as a number and pop's as a text, so a total such as 3 + 4 = 7 comes out
// right only if both forms are read. Jazz has no entry here.
QString statuses(int rock, int pop, const char *popTitle = "Song") {
    return QStringLiteral(
               R"({"rock":{"listeners":%1,"title":"Riff"},"pop":{"listeners":"%2","artist":"A","title":"%3"}})")
        .arg(rock)
        .arg(pop)
        .arg(QString::fromUtf8(popTitle));
}

// What the store holds; it answers at once from memory.
std::optional<QString> stored(LocalPrefs &prefs, const QString &key) {
    // Stays nullopt if nothing is stored under the key, which differs from a stored empty text;
    // the favourite tests rely on that difference.
    std::optional<QString> out;
    // The closure with its captured references is a temporary that ends with this statement, so
    // the coroutine must run to its end within it. A QCoro task starts at once, and the check
    // below fails if the store did not answer immediately.
    auto task = [&]() -> QCoro::Task<> { out = co_await prefs.get(key); }();
    EXPECT_TRUE(task.isReady());
    return out;
}

// Each test gets a new fixture, with the fake client, the clock, the preferences and a service not
// yet started coming from RadioWorld. A test changes what the server says by assigning to the
// answers map, and then calls start() or moves the clock.
class LiveRadioServiceTest : public ::testing::Test, protected RadioWorld {
protected:
    // Runs before the service is started, so the default answers are in place for the first
    // request. They give three stations, a total of 7 listeners and one show on Monday from 06:00
    // to 10:00.
    LiveRadioServiceTest() {
        answers[kStations] = HttpResponse::answer(200, QString::fromUtf8(kThreeStations));
        answers[kStatuses] = HttpResponse::answer(200, statuses(3, 4));
        answers[kSchedule] = HttpResponse::answer(200, QStringLiteral(R"([{"day":"Montag","timeStart":"06:00",
            "timeEnd":"10:00","show":"Morgen","host":"Ana","id":"1","order":1}])"));
        // The map is read when a request is answered, not when it is sent. A test that holds a
        // request can therefore still change the answer before it calls completeWithResponder().
        http->setResponder([this](const HttpRequest &r) {
            // A path without an entry gets a failure and not an empty success, so a request to an
            // unexpected path does not pass for a good answer.
            return answers.value(r.url.path(), HttpResponse::failure(QStringLiteral("no route")));
        });
        // The subscription has to be kept in a member: once it is destroyed, its listener is no
        // longer called.
        counting = service->addListener([this] { ++notifications; });
    }

    // Counts requests sent, including those still held. The one made by start() is the first, so
    // the count after n timer polls is n + 1.
    int statusPolls() const { return http->requestCount(kStatuses); }
    // Fits only small answers that are not held, because it expects the task to be finished on
    // return. A failed ASSERT leaves this helper but not the calling test, whose own expectations
    // then still run.
    void start() {
        auto task = service->start();
        ASSERT_TRUE(task.isReady());
    }

    LogCapture log;
    QHash<QString, HttpResponse> answers;
    int notifications = 0;
    // Declared last and so destroyed first, before the counter its listener writes to.
    Subscription counting;
};

TEST_F(LiveRadioServiceTest, StartLoadsEverythingAndCallsTheRightServers) {
    // A service counts as loading from its construction, before a request has been sent.
    EXPECT_TRUE(service->loading());
    start();
    EXPECT_FALSE(service->loading());
    EXPECT_TRUE(service->statusesLoaded());
    ASSERT_EQ(service->stations().size(), 3u);
    EXPECT_EQ(service->selectedId(), QStringLiteral("pop"));  // the first available station
    EXPECT_EQ(service->statusOf(QStringLiteral("pop"))->listeners, 4);
    // 3 for rock plus 4 for pop, whose count arrives as a text.
    EXPECT_EQ(service->totalListeners(), 7);
    ASSERT_EQ(service->schedule().size(), 1u);
    EXPECT_EQ(service->schedule()[0].show, "Morgen");
    EXPECT_EQ(notifications, 3);  // stations, schedule, statuses
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    // Address and time-out are joined into one text for each request and then sorted, so the
    // comparison doesn't depend on the order of sending. Statuses come from another host than the
    // lists and have a time-out of 8 seconds instead of 10.
    QStringList urls;
    for (const auto &r : http->requests()) urls << r.url.toString() + ' ' + QString::number(r.timeout.count());
    urls.sort();
    EXPECT_EQ(urls,
              (QStringList{"https://api.tamsel.fm/fm/api/schedule 10000", "https://api.tamsel.fm/fm/api/stations 10000",
                           "https://stream.tamsel.fm/api/stream/statuses 8000"}));
}

// The order of choice is a stored favourite, then the first available station, then the first
// station at all, then none. The favourite is taken without a check against the list, as the case
// "gone" shows.
TEST_F(LiveRadioServiceTest, InitialSelection) {
    struct Case {
        const char *why;
        const char *stations;
        // nullopt means that nothing is written to the store, while an empty text is written and
        // must read back as no favourite.
        std::optional<QString> storedFavourite;
        std::optional<QString> selected;
    };
    const Case cases[] = {
        {"first available", kThreeStations, std::nullopt, QStringLiteral("pop")},
        {"stored favourite", kThreeStations, QStringLiteral("jazz"), QStringLiteral("jazz")},
        {"empty favourite means none", kThreeStations, QString(), QStringLiteral("pop")},
        {"none available: the first", R"([{"id":"a","availability":"maintenance"},{"id":"b"}])", std::nullopt,
         QStringLiteral("a")},
        {"no stations", "[]", std::nullopt, std::nullopt},
        {"favourite that no longer exists", kThreeStations, QStringLiteral("gone"), QStringLiteral("gone")},
    };
    for (const auto &c : cases) {
        // Channel and preferences are new in each round, so a favourite stored for one case can't
        // decide the next one.
        MethodChannel ch{QString::fromLatin1(kPermissionsChannelName)};
        LocalPrefs p{ch};
        if (c.storedFavourite) (void)p.set(QString::fromLatin1(kFavouriteStationKey), *c.storedFavourite);
        answers[kStations] = HttpResponse::answer(200, QString::fromUtf8(c.stations));
        // A separate service for the case, on the fixture's client and clock. The fixture's own
        // service is never started here, so it sends no requests of its own.
        LiveRadioService s(http, *time, time, p, LiveSettings::defaults());
        (void)s.start();
        EXPECT_EQ(s.selectedId(), c.selected) << c.why;
        // favouriteId() turns the stored empty text into nullopt, so callers have a single form of
        // "no favourite" to deal with.
        EXPECT_EQ(s.favouriteId(),
                  c.storedFavourite && !c.storedFavourite->isEmpty() ? c.storedFavourite : std::nullopt)
            << c.why;
    }
    // The favourite that no longer exists is selected, but there is no such station.
    MethodChannel ch{QString::fromLatin1(kPermissionsChannelName)};
    // Built before the service that uses it and therefore destroyed after it.
    LocalPrefs p{ch};
    (void)p.set(QString::fromLatin1(kFavouriteStationKey), QStringLiteral("gone"));
    answers[kStations] = HttpResponse::answer(200, QString::fromUtf8(kThreeStations));
    LiveRadioService s(http, *time, time, p, LiveSettings::defaults());
    (void)s.start();
    // selectedId() gives back the bare id, while selected() looks it up in the loaded list. Code
    // that needs the station must expect nullopt even when an id is selected.
    EXPECT_EQ(s.selected(), std::nullopt);
}

// The load would pick "pop" by itself, so "jazz" at the end proves that the initial choice gives
// way to one already made.
TEST_F(LiveRadioServiceTest, ASelectionMadeDuringTheLoadIsKept) {
    http->hold(true);
    auto task = service->start();
    // One request and not three: schedule and statuses are asked for only after the stations have
    // been answered.
    ASSERT_EQ(http->pendingCount(), 1);  // the stations
    // The station list is still empty at this point, so select() has to accept an id it can't find
    // yet.
    service->select(QStringLiteral("jazz"));
    // Requests stay on hold, so completing the stations puts the next ones in the queue. A
    // finished request leaves it, which is why the loop below takes index 0 until nothing is
    // pending.
    http->completeWithResponder(0);
    while (http->pendingCount() > 0) http->completeWithResponder(0);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(service->selectedId(), QStringLiteral("jazz"));
}

// Start polls at 0 s. One millisecond before 15 s nothing more has been sent; at 15 s the second
// poll goes out, and the 45 s after that bring those at 30, 45 and 60 s, which makes 5.
TEST_F(LiveRadioServiceTest, PollsEveryFifteenSecondsFromStart) {
    start();
    EXPECT_EQ(statusPolls(), 1);
    time->advance(Millis(14999));
    EXPECT_EQ(statusPolls(), 1);
    time->advance(Millis(1));
    EXPECT_EQ(statusPolls(), 2);
    time->advance(Millis(45000));
    EXPECT_EQ(statusPolls(), 5);
    // The timer repeats the statuses alone; stations and schedule are not asked for again.
    EXPECT_EQ(http->requestCount(kStations), 1);
    EXPECT_EQ(http->requestCount(kSchedule), 1);
}

TEST_F(LiveRadioServiceTest, AListenerThatThrowsIsLoggedAndStopsNeitherTheOthersNorPolling) {
    bool thrown = false;
    auto throwing = service->addListener([&] {
        // std::exchange gives back the old value, so the first call throws and later ones do
        // nothing.
        if (!std::exchange(thrown, true)) throw std::runtime_error("boom");
    });
    int after = 0;
    // Registered after the throwing listener and therefore called after it, so its count shows
    // whether a round goes on past the exception.
    auto counted = service->addListener([&] { ++after; });
    start();
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(after, 3);  // the throw on the first notification skipped nobody
    EXPECT_EQ(log.lines(), QStringList{"listener error: boom"});
    time->advance(Millis(15000));
    EXPECT_EQ(statusPolls(), 2);
    time->advance(Millis(45000));
    EXPECT_EQ(statusPolls(), 5);
    // Three notifications from start() and one for each of the four polls since.
    EXPECT_EQ(after, 7);

    // What escapes a poll nobody awaits is logged once, and the next ones run.
    log.clear();
    http->setResponder([this](const HttpRequest &r) -> HttpResponse {
        // The request being answered is already part of the count, so 6 means the first poll after
        // the five above. This exception comes out of the request itself and not out of a
        // listener, and it is logged under another prefix.
        if (r.url.path() == kStatuses && statusPolls() == 6) throw std::runtime_error("responder broke");
        return answers.value(r.url.path());
    });
    time->advance(Millis(15000));
    EXPECT_EQ(log.lines(), QStringList{"status poll error: responder broke"});
    // Pausing and resuming sends poll 7 at once, and the new period brings poll 8 after 15 s. Both
    // go through, so the failed poll left neither the timer nor the pause state stuck.
    service->pausePolling();
    service->resumePolling();
    time->advance(Millis(15000));
    EXPECT_EQ(statusPolls(), 8);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(LiveRadioServiceTest, PauseStopsPollingAndResumePollsAtOnceAndRestartsThePeriod) {
    start();
    time->advance(Millis(10000));
    // Two pauses are undone by the one resume below; pauses are not counted.
    service->pausePolling();
    service->pausePolling();
    time->advance(Millis(60000));
    EXPECT_EQ(statusPolls(), 1);

    service->resumePolling();
    EXPECT_EQ(statusPolls(), 2);
    service->resumePolling();  // not paused: nothing
    EXPECT_EQ(statusPolls(), 2);
    // Resuming happened at 70 s, so the next poll is due at 85 s. A timer that had kept its old
    // rhythm would have fired at 75 s and failed the check at 84.999 s.
    time->advance(Millis(14999));
    EXPECT_EQ(statusPolls(), 2);
    time->advance(Millis(1));
    EXPECT_EQ(statusPolls(), 3);
}

// The pause set before start() holds through it. The single poll is part of the load itself, and
// no timer is left waiting for a resume.
TEST_F(LiveRadioServiceTest, PausedBeforeStartStartsNoTimer) {
    service->pausePolling();
    start();
    time->advance(Millis(60000));
    EXPECT_EQ(statusPolls(), 1);
    EXPECT_EQ(time->pendingTimers(), 0);
}

TEST_F(LiveRadioServiceTest, AfterDisposeAPollChangesTheDataButNotifiesNobody) {
    start();
    // Held from here on, so that the poll sent by the next tick is still open when the service is
    // disposed.
    http->hold(true);
    time->advance(Millis(15000));
    ASSERT_EQ(http->pendingCount(), 1);
    service->dispose();
    const int before = notifications;
    // Set after the request went out, and still used, because the responder is asked on
    // completion.
    answers[kStatuses] = HttpResponse::answer(200, statuses(10, 20));
    http->completeWithResponder(0);
    // 10 + 20: an answer that comes in after dispose() is still stored; only the listeners are
    // left out.
    EXPECT_EQ(service->totalListeners(), 30);
    EXPECT_EQ(notifications, before);
    time->advance(Millis(60000));
    EXPECT_EQ(statusPolls(), 2);  // the timer is gone
    service->select(QStringLiteral("rock"));
    EXPECT_EQ(notifications, before);
}

TEST_F(LiveRadioServiceTest, DestroyingTheServiceWithRequestsInFlightIsSafe) {
    http->hold(true);
    auto task = service->start();
    // Destroys the service while its stations request is open. The task object stays with the test
    // and outlives the service.
    service.reset();
    http->completeWithResponder(0);  // the stations answer finds no service and goes nowhere
    // Had the load gone on, its requests for schedule and statuses would be pending now, since the
    // client is still holding.
    EXPECT_EQ(http->pendingCount(), 0);
}

TEST_F(LiveRadioServiceTest, OverlappingPollsLastToCompleteWinsAndBothAddSamples) {
    start();
    http->hold(true);
    // The tick's request takes index 0, and the one sent by resumePolling() takes index 1.
    time->advance(Millis(15000));  // tick
    service->pausePolling();
    service->resumePolling();  // an immediate poll while the tick's is in flight
    ASSERT_EQ(http->pendingCount(), 2);
    // The later request is completed first. Taking index 1 before index 0 also keeps the older
    // request at its index.
    http->complete(1, HttpResponse::answer(200, statuses(1, 1)));
    http->complete(0, HttpResponse::answer(200, statuses(5, 5)));
    // 5 + 5 from the older poll, which was answered last. Answers are applied as they arrive,
    // without regard to the order of sending.
    EXPECT_EQ(service->totalListeners(), 10);
    // One sample from start() and one from each of the two polls.
    EXPECT_EQ(service->trendOf(QStringLiteral("rock")).size(), 3u);
}

// A bad answer never replaces the last good statuses. JSON of the wrong shape and an HTTP error
// pass without a word, while a body that can't be parsed or a failed request is logged and still
// notifies.
TEST_F(LiveRadioServiceTest, BadStatusAnswers) {
    start();
    struct Case {
        const char *why;
        HttpResponse answer;
        // Tells whether the listeners are called although the data stays the same.
        bool notifies;
        QString logged;
    };
    const Case cases[] = {
        {"503", HttpResponse::answer(503, QStringLiteral("{}")), false, {}},
        {"a list", HttpResponse::answer(200, QStringLiteral("[1,2]")), false, {}},
        {"a number", HttpResponse::answer(200, QStringLiteral("7")), false, {}},
        {"not JSON", HttpResponse::answer(200, QStringLiteral("<html>")), true, QStringLiteral("statuses error: ")},
        {"empty body", HttpResponse::answer(200, QString()), true, QStringLiteral("statuses error: ")},
        {"no connection", HttpResponse::failure(QStringLiteral("Connection refused")), true,
         QStringLiteral("statuses error: Connection refused")},
    };
    for (const auto &c : cases) {
        log.clear();
        const int before = notifications;
        answers[kStatuses] = c.answer;
        // One full period sends exactly one poll, so each case sees its own answer once.
        time->advance(kStatusPollPeriod);
        EXPECT_EQ(service->totalListeners(), 7) << c.why;
        // Still the single sample from start(), even after several bad polls, so a failed poll
        // leaves no zero or repeated value in the trend.
        EXPECT_EQ(service->trendOf(QStringLiteral("pop")).size(), 1u) << c.why;
        EXPECT_EQ(notifications - before, c.notifies ? 1 : 0) << c.why;
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(log.lines().isEmpty()) << c.why;
        } else {
            ASSERT_EQ(log.lines().size(), 1) << c.why;
            EXPECT_TRUE(log.lines()[0].startsWith(c.logged)) << c.why << ": " << log.lines()[0].toStdString();
            // A prefix that ends in a space leaves the parser's wording open but asks for some
            // text after it. The connection case gives the whole message and needs no such check.
            if (c.logged.endsWith(u' ')) {
                EXPECT_GT(log.lines()[0].size(), c.logged.size()) << c.why;  // the error's text follows
            }
        }
    }
}

// A poll that gets an answer again after one that got none tells that the server is back, once; a
// server that answers with an error is there all the same.
TEST_F(LiveRadioServiceTest, AnAnswerAfterAPollWithoutOneTellsTheServerIsBack) {
    // Counts over the whole test and is not set back between steps, so the numbers in the table
    // are running totals.
    int back = 0;
    service->setOnServerBack([&] { ++back; });
    start();
    // The steps build on each other and must keep their order: the two failures set up the 503,
    // which raises the count to 1, and the good answer after it leaves it there.
    const struct {
        const char *why;
        HttpResponse answer;
        int back;
    } steps[] = {
        {"answers as before", HttpResponse::answer(200, statuses(1, 2)), 0},
        {"no connection", HttpResponse::failure(QStringLiteral("Connection refused")), 0},
        {"still none", HttpResponse::failure(QStringLiteral("time-out after 10000 ms")), 0},
        {"an error page", HttpResponse::answer(503, QStringLiteral("{}")), 1},
        {"answers", HttpResponse::answer(200, statuses(1, 2)), 1},
    };
    for (const auto &step : steps) {
        answers[kStatuses] = step.answer;
        time->advance(kStatusPollPeriod);
        EXPECT_EQ(back, step.back) << step.why;
    }
}

TEST_F(LiveRadioServiceTest, AStatusMemberThatIsNoObjectIsPresentWithoutStatus) {
    answers[kStatuses] = HttpResponse::answer(
        200, QStringLiteral(R"({"rock":{"listeners":3},"pop":null,"jazz":"x","x":{"listeners":4}})"));
    start();
    // All four members count, those with null or a text as their value included.
    ASSERT_EQ(service->statuses().size(), 4u);
    EXPECT_EQ(service->statuses()[1].id, "pop");
    EXPECT_EQ(service->statusOf(QStringLiteral("pop")), std::nullopt);
    // Takes an optional id, so the result of selectedId() can be passed on without a check.
    EXPECT_EQ(service->statusOf(std::nullopt), std::nullopt);
    // 3 for rock and 4 for "x": the total takes in ids that are not in the station list, whereas
    // trends leave them out.
    EXPECT_EQ(service->totalListeners(), 7);
    EXPECT_TRUE(service->trendOf(QStringLiteral("pop")).empty());
    EXPECT_EQ(service->trendOf(QStringLiteral("rock")).size(), 1u);
    EXPECT_TRUE(service->trendOf(QStringLiteral("x")).empty()) << "no trend for an id that is not in the station list";
}

// 120,000 statuses, of which the listed stations come first: read on the worker, cut to the limit
// with one line, and a trend only for the listed stations.
TEST_F(LiveRadioServiceTest, ABigStatusesAnswerIsReadOnTheWorkerAndCutToTheLimit) {
    // The two listed stations stand at the front because the cut keeps the first members; at the
    // end of the body they would be lost.
    QString body = QStringLiteral(R"({"pop":{"listeners":3},"rock":{"listeners":2})");
    for (int i = 0; i < 120000; ++i) body += QStringLiteral(",\"new-%1\":{\"listeners\":%1}").arg(i);
    body += u'}';
    answers[kStatuses] = HttpResponse::answer(200, body);
    // start() returns before the worker is done, so the fixture's helper, which expects a finished
    // task, can't be used here.
    ASSERT_TRUE(test::awaitTask(service->start()));
    EXPECT_TRUE(service->statusesLoaded());
    EXPECT_EQ(service->statuses().size(), kMaxJsonMembers);
    EXPECT_EQ(service->totalListeners() > 0, true);
    ASSERT_TRUE(service->statusOf(QStringLiteral("pop")));
    EXPECT_EQ(service->statusOf(QStringLiteral("pop"))->listeners, 3);
    EXPECT_EQ(service->trendOf(QStringLiteral("rock")).size(), 1u);
    EXPECT_TRUE(service->trendOf(QStringLiteral("new-1")).empty());
    // The 120,000 generated members and the two in front make 120,002. The line gives the size
    // before the cut, and nothing else is logged.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("statuses error: answer cut to the limits: a list or object of "
                                                      "120002 members (the first 10000 kept)")});
}

// History depends on two things at each poll: the callback set with setIsPlaying() says yes, and
// the station is the selected one. Without a callback nothing is recorded.
TEST_F(LiveRadioServiceTest, HistoryIsRecordedOnlyWhileTheListenerHearsTheSelectedStation) {
    bool hearing = false;
    start();
    EXPECT_TRUE(service->historyOf(QStringLiteral("pop")).empty());  // no callback installed
    // The callback reads the variable by reference and is asked again later, so changing the
    // variable is enough to start the recording.
    service->setIsPlaying([&] { return hearing; });
    time->advance(kStatusPollPeriod);
    EXPECT_TRUE(service->historyOf(QStringLiteral("pop")).empty());
    EXPECT_EQ(service->trendOf(QStringLiteral("pop")).size(), 2u);  // trends run anyway

    hearing = true;
    time->advance(kStatusPollPeriod);
    time->advance(kStatusPollPeriod);
    // Both polls report the same artist and title, so the second one extends the entry of the
    // first. The entry runs from one poll to the next, which is 15 seconds.
    ASSERT_EQ(service->historyOf(QStringLiteral("pop")).size(), 1u);
    EXPECT_EQ(service->historyOf(QStringLiteral("pop"))[0].heardFor(), std::chrono::seconds(15));
    EXPECT_TRUE(service->historyOf(QStringLiteral("rock")).empty());  // not selected
    EXPECT_TRUE(service->historyOf(std::nullopt).empty());

    service->select(QStringLiteral("rock"));
    time->advance(kStatusPollPeriod);
    EXPECT_EQ(service->historyOf(QStringLiteral("rock")).size(), 1u);
    EXPECT_EQ(service->historyOf(QStringLiteral("pop")).size(), 1u);  // kept
}

TEST_F(LiveRadioServiceTest, ToggleFavouriteNotifiesThenStores) {
    start();
    const QString key = QString::fromLatin1(kFavouriteStationKey);
    // Filled from inside the notification, so it shows that the favourite has already changed when
    // the listeners run.
    std::optional<QString> seenInListener;
    auto seeing = service->addListener([&] { seenInListener = service->favouriteId(); });

    (void)service->toggleFavourite(QStringLiteral("jazz"));
    EXPECT_EQ(seenInListener, QStringLiteral("jazz"));
    EXPECT_TRUE(service->isFavourite(QStringLiteral("jazz")));
    EXPECT_EQ(stored(prefs, key), QStringLiteral("jazz"));

    (void)service->toggleFavourite(QStringLiteral("jazz"));
    // Toggling the current favourite a second time removes it.
    EXPECT_EQ(service->favouriteId(), std::nullopt);
    EXPECT_EQ(stored(prefs, key), QString());  // "" for no favourite
}

TEST_F(LiveRadioServiceTest, SelectNotifiesOnlyOnChange) {
    start();
    const int before = notifications;
    // start() has already selected "pop", so this is no change.
    service->select(QStringLiteral("pop"));
    EXPECT_EQ(notifications, before);
    service->select(QStringLiteral("rock"));
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(service->selected()->name, "Rock");
    EXPECT_EQ(service->stationById(QStringLiteral("nope")), std::nullopt);
}

TEST_F(LiveRadioServiceTest, ListenersRunInRegistrationOrderAndRemovedOnesStaySilent) {
    start();
    // The shared counter is stopped here, which is why it still stands at 3 near the end of the
    // test.
    counting.cancel();
    QStringList calls;
    // Both handles are declared ahead of the first listener, which captures them by reference and
    // changes them while a round is running.
    Subscription second;
    Subscription added;
    auto first = service->addListener([&] {
        calls << "first";
        // Cancelled in the middle of a round and before its turn, so "second" must not be called
        // even in this round.
        second.cancel();
        // The check keeps the second round from replacing the subscription with a new one.
        if (!added.isActive()) added = service->addListener([&] { calls << "added"; });
    });
    second = service->addListener([&] { calls << "second"; });
    auto third = service->addListener([&] { calls << "third"; });
    {
        // The handle goes out of scope at once, and its destructor takes the listener out before
        // the first round.
        auto dropped = service->addListener([&] { calls << "dropped"; });
    }
    service->select(QStringLiteral("rock"));
    EXPECT_EQ(calls, (QStringList{"first", "third"}));  // one added during a round waits for the next
    calls.clear();
    service->select(QStringLiteral("pop"));
    EXPECT_EQ(calls, (QStringList{"first", "third", "added"}));
    EXPECT_EQ(notifications, 3);  // only start()'s, before the counting listener was cancelled

    // A listener may end the service from inside a notification; the subscriptions outlive it.
    first.cancel();
    third.cancel();
    added.cancel();
    auto ending = service->addListener([&] { service.reset(); });
    // Registered after the listener that destroys the service, so it would be next in the round.
    // The round has to stop without touching the destroyed service.
    auto late = service->addListener([&] { ADD_FAILURE() << "called after the service was destroyed"; });
    service->select(QStringLiteral("jazz"));
    EXPECT_EQ(service, nullptr);
    // The handle can still be asked after the service has gone, and it reports that it is no
    // longer registered.
    EXPECT_FALSE(late.isActive());
}

TEST_F(LiveRadioServiceTest, StationAnswers) {
    struct Case {
        const char *why;
        HttpResponse answer;
        QStringList ids;
        QString logged;
    };
    // Both a bare list and an object with "stations" are read. Elements without a usable id are
    // dropped one by one, so "c" survives among five bad neighbours, while an unknown availability
    // costs no station its place.
    const Case cases[] = {
        {"bare array",
         HttpResponse::answer(200, QStringLiteral(R"([{"id":"a"},{"id":"b","availability":"x"}])")),
         {"a", "b"},
         {}},
        {"object without stations", HttpResponse::answer(200, QStringLiteral(R"({"items":[{"id":"a"}]})")), {}, {}},
        {"null stations", HttpResponse::answer(200, QStringLiteral(R"({"stations":null})")), {}, {}},
        {"empty ids and non-objects dropped",
         HttpResponse::answer(200,
                              QStringLiteral(R"({"stations":[{"id":""},{"id":"  "},7,null,{"name":"x"},{"id":"c"}]})")),
         {"c"},
         {}},
        {"503", HttpResponse::answer(503, QStringLiteral("[]")), {}, {}},
        {"stations is a string",
         HttpResponse::answer(200, QStringLiteral(R"({"stations":"all"})")),
         {},
         QStringLiteral("stations error: \"stations\" is not a list")},
        {"a number", HttpResponse::answer(200, QStringLiteral("3")), {}, QStringLiteral("stations error: ")},
        {"not JSON",
         HttpResponse::answer(200, QStringLiteral("Bad Gateway")),
         {},
         QStringLiteral("stations error: parse error")},
        {"time-out",
         HttpResponse::failure(QStringLiteral("time-out after 10000 ms")),
         {},
         QStringLiteral("stations error: time-out after 10000 ms")},
    };
    for (const auto &c : cases) {
        // A new service has no stations, so refresh() loads them.
        LiveRadioService fresh(http, *time, time, prefs, LiveSettings::defaults());
        int calls = 0;
        auto counted = fresh.addListener([&] { ++calls; });
        // Cleared for each case, so that the single line expected below belongs to this answer.
        log.clear();
        answers[kStations] = c.answer;
        (void)fresh.refresh();
        QStringList ids;
        for (const auto &st : fresh.stations()) ids << st.id;
        EXPECT_EQ(ids, c.ids) << c.why;
        // A failed load ends the loading state as well; otherwise a caller would wait for ever on
        // an empty list.
        EXPECT_FALSE(fresh.loading()) << c.why;
        EXPECT_EQ(calls, 3) << c.why;  // stations, schedule, statuses
        if (c.logged.isEmpty())
            EXPECT_TRUE(log.lines().isEmpty()) << c.why;
        else {
            ASSERT_EQ(log.lines().size(), 1) << c.why;
            EXPECT_TRUE(log.lines()[0].startsWith(c.logged)) << c.why << ": " << log.lines()[0].toStdString();
        }
    }
}

// The programme from start() outlasts each bad answer. As with statuses, a wrong shape or an HTTP
// error is passed over quietly, and a parse or connection error is logged.
TEST_F(LiveRadioServiceTest, BadScheduleAnswersKeepTheProgrammeAndStillNotify) {
    start();
    struct Case {
        const char *why;
        HttpResponse answer;
        QString logged;
    };
    const Case cases[] = {
        {"an object", HttpResponse::answer(200, QStringLiteral(R"({"day":"Montag"})")), {}},
        {"404", HttpResponse::answer(404, QStringLiteral("[]")), {}},
        {"not JSON", HttpResponse::answer(200, QStringLiteral("[{")), QStringLiteral("schedule error: ")},
        {"no connection", HttpResponse::failure(QStringLiteral("Host not found")),
         QStringLiteral("schedule error: Host not found")},
    };
    for (const auto &c : cases) {
        log.clear();
        answers[kSchedule] = c.answer;
        int calls = 0;
        {
            // Lives for this one refresh, so the listener of one case doesn't count the
            // notifications of the next.
            auto counted = service->addListener([&] { ++calls; });
            (void)service->refresh();
        }
        ASSERT_EQ(service->schedule().size(), 1u) << c.why;
        // Two and not three, because the service already has stations and refresh() doesn't load
        // them again.
        EXPECT_EQ(calls, 2) << c.why;  // schedule and statuses
        if (c.logged.isEmpty())
            EXPECT_TRUE(log.lines().isEmpty()) << c.why;
        else {
            ASSERT_EQ(log.lines().size(), 1) << c.why;
            EXPECT_TRUE(log.lines()[0].startsWith(c.logged)) << c.why;
        }
    }
    // A list replaces the programme; elements that are no objects are dropped.
    answers[kSchedule] = HttpResponse::answer(200, QStringLiteral(R"([1,{"day":"Sonntag","show":"B"},{"show":"C"}])"));
    (void)service->refresh();
    // The number 1 is dropped and the two objects stay, even the one without a day.
    ASSERT_EQ(service->schedule().size(), 2u);
    EXPECT_EQ(service->schedule()[1].show, "C");
}

TEST_F(LiveRadioServiceTest, ProgrammeQueriesUseTheClock) {
    start();
    // Queries read the clock when they are called, so moving it is enough and no new load is
    // needed. At 07:00 the only slot, 06:00 to 10:00, is running.
    time->setNow(QDateTime(QDate(2026, 12, 14), QTime(7, 0)));  // Monday
    EXPECT_EQ(service->currentShow()->show, "Morgen");
    EXPECT_EQ(service->nextShow()->show, "Morgen");  // next week's, the week wraps
    time->setNow(QDateTime(QDate(2026, 12, 14), QTime(5, 0)));
    EXPECT_EQ(service->currentShow(), std::nullopt);
}

}  // namespace
}  // namespace tamsel
