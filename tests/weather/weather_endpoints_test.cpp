// The two weather calls end to end: the real HTTP client against a real server on 127.0.0.1, so
// the strict reading of the answers, the time-outs and the city parameter are checked as sent.
#include "live/live_parse.h"
#include "weather/city_weather.h"

#include "platform/debug_log.h"

#include "await_task.h"
#include "local_http_server.h"
#include "test_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tamsel {
namespace {

using test::awaitTask;
using test::LocalHttpServer;

// Fixture for the tests that go over the wire. A test registers its handlers on `server` first,
// then calls start(), and only then fetches through `service`. Members are destroyed in reverse
// order: the service first, then the server, and only after it the mutex, condition and flag that
// a handler may still be waiting on.
class WeatherEndpointsTest : public ::testing::Test {
protected:
    // The service can only be built here, not in the constructor: its settings need the address
    // from server.base(), which is read after the server has started. A test that cares about one
    // time-out names just that one, as in {.city = Millis(400)}, and the other keeps its default.
    void start(WeatherTimeouts timeouts = {}) {
        server.start();
        LiveSettings settings = LiveSettings::defaults();
        settings.apiBase = server.base();
        service = std::make_unique<WeatherService>(makeHttpClient(), settings, timeouts);
    }

    LogCapture log;
    // Holds a handler until the test lets it go (declared before the server, which outlives it).
    std::mutex _hold;
    std::condition_variable _released;
    // Guarded by _hold. As the wait's predicate it also covers a release that comes before the
    // handler starts to wait: the handler then passes straight through.
    bool _open = false;
    LocalHttpServer server;
    std::unique_ptr<WeatherService> service;
};

TEST_F(WeatherEndpointsTest, TheGermanyAnswerIsReadStrictly) {
    // Each request gets the next body of the table.
    struct Case {
        const char *why;
        int status;
        const char *body;
        // Compared with has_value() of the fetch's own result: an empty result means the caller
        // keeps the cities it had.
        bool replaced;  // the cities are replaced by the answer
        // Checked only when `replaced` is true; the 0 in the other rows is a filler.
        int cities;
        bool logged;
    };
    // Static, so the handler below can read the table without capturing it and the rows stay valid
    // for as long as the fixture's server may call that handler.
    static const Case cases[] = {
        {"a city with everything", 200,
         R"({"cities":[{"name":"Kiel","lat":54.32,"lon":10.14,"temp":3,"feelsLike":-1,"description":"Nebel",)"
         R"("humidity":91,"wind":14,"color":"#38BDF8"}]})",
         true, 1, false},
        {"no cities key: an empty map", 200, R"({"updatedAt":"x"})", true, 0, false},
        {"cities null: an empty map", 200, R"({"cities":null})", true, 0, false},
        {"a null temperature", 200, R"({"cities":[{"name":"Kiel","lat":54,"lon":10,"temp":null}]})", true, 1, false},
        {"12.5 fails the whole answer", 200,
         R"({"cities":[{"name":"Kiel","lat":54,"lon":10,"temp":3},{"name":"Ulm","lat":48,"lon":9,"temp":12.5}]})",
         false, 0, true},
        {"12.0 is a real too", 200, R"({"cities":[{"name":"Kiel","lat":54,"lon":10,"temp":12.0}]})", false, 0, true},
        {"a text in an integer key", 200, R"({"cities":[{"name":"Kiel","lat":54,"lon":10,"wind":"12"}]})", false, 0,
         true},
        {"a text latitude", 200, R"({"cities":[{"name":"Kiel","lat":"54","lon":10}]})", false, 0, true},
        {"cities not an array", 200, R"({"cities":{}})", false, 0, true},
        {"an element not an object", 200, R"({"cities":[1]})", false, 0, true},
        {"not JSON", 200, "<html></html>", false, 0, true},
        {"an array body", 200, "[]", false, 0, true},
        {"status 503 keeps the cities without a line", 503, R"({"error":"x"})", false, 0, false},
    };
    // Shared with the handler, which the server keeps beyond the end of this test body; atomic
    // because the handler does not run on the test's thread.
    auto next = std::make_shared<std::atomic<int>>(0);
    server.server().Get("/fm/api/weather/germany", [next](const httplib::Request &, httplib::Response &res) {
        // fetch_add returns the old value, so the first request gets row 0. This relies on exactly
        // one request per fetchGermany(): a repeated request would shift all later rows and
        // finally read past the table.
        const Case &c = cases[next->fetch_add(1)];
        res.status = c.status;
        res.set_content(c.body, "application/json");
    });
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The counts below are for this row alone, so lines of earlier rows must go first.
        log.clear();
        // Two layers: the outer one says that the task ended, the inner one whether the fetch
        // brought an answer that can be used.
        const auto result = awaitTask(service->fetchGermany());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->has_value(), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(static_cast<int>((*result)->size()), c.cities);
        }
        EXPECT_EQ(log.linesStartingWith(QStringLiteral("Weather fetch error: ")).size(), c.logged ? 1 : 0)
            << log.lines().join(u'\n');
        // Together with the check above: the one expected line is the only line, so nothing else
        // may be logged under another prefix either.
        EXPECT_EQ(log.lines().size(), c.logged ? 1 : 0);
    }
}

TEST_F(WeatherEndpointsTest, AnswersBeyondTheLimitsAreCutAndTheCutIsLogged) {
    std::string manyCities = R"({"cities":[)";
    // 2,000 elements more than are kept. The comma is left out only before element 0, so the text
    // stays valid JSON and nothing but its size is unusual.
    for (std::size_t i = 0; i < kMaxJsonMembers + 2000; ++i)
        manyCities += (i ? "," : "") + std::string(R"({"name":"C","lat":50,"lon":10,"temp":1})");
    manyCities += "]}";
    // Plain ASCII, so one byte is one character and the limit in bytes can be compared with a
    // QString's size() below.
    const std::string longDescription = std::string(kMaxJsonTextBytes * 3, 'w');
    struct Case {
        const char *why;
        bool germany;  // else one city's answer
        std::string body;
        std::size_t cities;
        qsizetype description;  // the longest description's length
    };
    const Case cases[] = {
        {"12,000 cities: the first 10,000", true, manyCities, kMaxJsonMembers, 0},
        {"a long description in the Germany answer", true,
         R"({"cities":[{"name":"Kiel","lat":54,"lon":10,"description":")" + longDescription + R"("}]})", 1,
         qsizetype(kMaxJsonTextBytes)},
        {"a long description of one city", false, R"({"temp_c":3,"description":")" + longDescription + R"("})", 1,
         qsizetype(kMaxJsonTextBytes)},
    };
    // Guards `body`, which the test's thread replaces between cases while the handlers read it on
    // the server's side.
    std::mutex mutex;
    std::string body;
    // Both paths serve the same `body`; which of the two is asked depends on the case's `germany`.
    for (const char *path : {"/fm/api/weather/germany", "/fm/api/weather"}) {
        server.server().Get(path, [&](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(mutex);
            res.set_content(body, "application/json");
        });
    }
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        {
            std::lock_guard lock(mutex);
            body = c.body;
        }
        log.clear();
        std::vector<CityWeather> cities;
        if (c.germany) {
            const auto result = awaitTask(service->fetchGermany());
            // The inner result must be there too: an answer that was cut still counts as an
            // answer, unlike one in a wrong format.
            ASSERT_TRUE(result && *result);
            cities = **result;
        } else {
            const auto result = awaitTask(service->fetchCityWeather({QStringLiteral("Kiel"), 54.32, 10.13}));
            ASSERT_TRUE(result);
            // A single city comes without the inner optional, so it is wrapped in a list of one to
            // share the checks below.
            cities = {*result};
        }
        EXPECT_EQ(cities.size(), c.cities);
        qsizetype longest = 0;
        // A missing description counts as length 0, which is what the case with many cities
        // expects.
        for (const CityWeather &city : cities) longest = std::max(longest, city.description.value_or(QString()).size());
        EXPECT_EQ(longest, c.description);
        // One line per answer, however much was cut: 2,000 dropped cities do not give 2,000 lines.
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n');
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Weather fetch error: answer cut to the limits")))
            << log.lines()[0];
    }
}

TEST(CityWeatherFromJson, KeepsEveryValueAndItsTextForm) {
    const auto cities = parseGermanyWeather(QStringLiteral(
        R"({"cities":[{"name":"Kiel","lat":54.32,"lon":10,"temp":3,"feelsLike":-1,"description":"Nebel",)"
        R"("humidity":91,"wind":14,"color":"#38BDF8"},{"name":12,"description":7,"temp":null}]})"));
    ASSERT_EQ(cities.size(), 2u);
    const CityWeather &kiel = cities[0];
    EXPECT_EQ(kiel.name, QStringLiteral("Kiel"));
    EXPECT_DOUBLE_EQ(kiel.lat, 54.32);
    // The answer says 10 without a fraction. Coordinates take whole and real numbers alike, while
    // a temperature of 12.0 is refused in the table further up.
    EXPECT_DOUBLE_EQ(kiel.lon, 10);
    EXPECT_EQ(kiel.temp, 3);
    EXPECT_EQ(kiel.feelsLike, -1);
    EXPECT_EQ(kiel.description, QStringLiteral("Nebel"));
    EXPECT_EQ(kiel.humidity, 91);
    EXPECT_EQ(kiel.wind, 14);
    EXPECT_EQ(kiel.color, QStringLiteral("#38BDF8"));
    // Any value in its text form; absent or null give nothing.
    EXPECT_EQ(cities[1].name, QStringLiteral("12"));
    // Only the Germany answer is this lenient with texts; the answer for one city fails on a
    // numeric description, as "Zahl" shows below.
    EXPECT_EQ(cities[1].description, QStringLiteral("7"));
    EXPECT_EQ(cities[1].temp, std::nullopt);
    EXPECT_EQ(cities[1].color, std::nullopt);
    // An absent latitude becomes 0, whereas a latitude given as text fails the whole answer.
    EXPECT_DOUBLE_EQ(cities[1].lat, 0);
}

TEST(CityWeatherFromJson, RefusesAnswersNestedTooDeeply) {
    // A value of the wrong kind is written into the error text; a million levels would overflow
    // the stack there.
    const QString deep = QString(1'000'000, u'[') + QString(1'000'000, u']');
    EXPECT_THROW(parseGermanyWeather(QStringLiteral("{\"cities\":[{\"temp\":") + deep + QStringLiteral("}]}")),
                 WeatherFormatError);
    EXPECT_THROW(parseCityWeather({QStringLiteral("Kiel"), 54.32, 10.13}, QStringLiteral("{\"temp_c\":") + deep + u'}'),
                 WeatherFormatError);
    // As deep as the live documents may go is still read.
    const QString allowed = QString(kMaxJsonDepth - 1, u'[') + QString(kMaxJsonDepth - 1, u']');
    // The object itself is one level, so kMaxJsonDepth - 1 arrays inside it reach the limit
    // exactly. The name comes from the city asked for, not from the answer.
    EXPECT_EQ(parseCityWeather({QStringLiteral("Kiel"), 54.32, 10.13}, QStringLiteral("{\"x\":") + allowed + u'}').name,
              QStringLiteral("Kiel"));
}

TEST_F(WeatherEndpointsTest, ASilentGermanyServerEndsAtTheTimeOut) {
    server.stall("/fm/api/weather/germany");
    start({.germany = Millis(300)});
    const auto result = awaitTask(service->fetchGermany());
    ASSERT_TRUE(result);
    // The task has ended, but without an answer. Unlike status 503, a time-out does leave a line
    // in the log.
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Weather fetch error: ")).size(), 1);
}

TEST_F(WeatherEndpointsTest, EachCityIsAskedForOnceAndFailsOnItsOwn) {
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> names;
        std::vector<std::string> targets;
    };
    auto seen = std::make_shared<Seen>();
    server.server().Get("/fm/api/weather", [seen](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.get_param_value("city");
        {
            std::lock_guard lock(seen->mutex);
            seen->names.push_back(name);
            // The target is kept as it was sent, while get_param_value() above gives the decoded
            // name; only the raw form shows how the city was encoded.
            seen->targets.push_back(req.target);
        }
        std::string body = R"({"temp_c":12,"feels_like_c":10,"description":"Heiter","humidity":50,"wind_kph":9})";
        if (name == "Null") body = R"({"temp_c":null,"description":"Regen"})";
        if (name == "Halb") body = R"({"temp_c":7.5,"description":"Regen","humidity":80})";
        if (name == "Zahl") body = R"({"temp_c":4,"description":3})";
        // The body stays a valid one, so this city can fail through its status alone.
        if (name == "Kaputt") res.status = 500;
        res.set_content(body, "application/json");
    });
    start({.city = Millis(3000)});
    const std::vector<StateCity> cities{{QStringLiteral("Frankfurt (Oder)"), 52.35, 14.55},
                                        {QStringLiteral("Null"), 1, 2},
                                        {QStringLiteral("Halb"), 3, 4},
                                        {QStringLiteral("Zahl"), 5, 6},
                                        {QStringLiteral("Kaputt"), 7, 8},
                                        {QStringLiteral("Köpenick"), 52.44, 13.57}};
    const auto results = awaitTask(service->fetchCities(cities));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), cities.size());
    // Results are in the order of the cities asked for, so result i belongs to cities[i] whichever
    // answer came first.
    const CityWeather &frankfurt = (*results)[0];
    EXPECT_EQ(frankfurt.name, QStringLiteral("Frankfurt (Oder)"));
    // The answer has no coordinates; they are carried over from the list.
    EXPECT_DOUBLE_EQ(frankfurt.lat, 52.35);
    EXPECT_EQ(frankfurt.temp, 12);
    EXPECT_EQ(frankfurt.feelsLike, 10);
    EXPECT_EQ(frankfurt.description, QStringLiteral("Heiter"));
    EXPECT_EQ(frankfurt.humidity, 50);
    EXPECT_EQ(frankfurt.wind, 9);
    EXPECT_EQ(frankfurt.color, std::nullopt);
    // A null temperature is an answer without a temperature: no dot, the rest kept.
    EXPECT_EQ((*results)[1].temp, std::nullopt);
    EXPECT_EQ((*results)[1].description, QStringLiteral("Regen"));
    // 7.5, a numeric description and status 500: the city without any weather.
    for (int i = 2; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const CityWeather &failed = (*results)[static_cast<std::size_t>(i)];
        const StateCity &asked = cities[static_cast<std::size_t>(i)];
        // Compares the whole record: one bad value drops the good ones beside it. "Halb" loses its
        // description and its humidity of 80 because of the 7.5.
        EXPECT_EQ(failed, CityWeather::at(asked.name, asked.lat, asked.lon));
    }
    EXPECT_EQ((*results)[5].temp, 12);
    EXPECT_TRUE(log.lines().isEmpty()) << "failures of a city are silent";

    std::lock_guard lock(seen->mutex);
    // Six cities, six requests: the failed ones are not asked for again.
    EXPECT_EQ(seen->names.size(), cities.size());
    // A form value: the space as "+", everything outside the unreserved set percent-encoded.
    EXPECT_NE(std::find(seen->targets.begin(), seen->targets.end(), "/fm/api/weather?city=Frankfurt+%28Oder%29"),
              seen->targets.end());
    // The two UTF-8 bytes of "ö" are encoded one by one, as %C3%B6.
    EXPECT_NE(std::find(seen->targets.begin(), seen->targets.end(), "/fm/api/weather?city=K%C3%B6penick"),
              seen->targets.end());
}

TEST_F(WeatherEndpointsTest, BremenAsksTwiceAllAtOnceAndASilentCityEndsAtItsTimeOut) {
    auto names = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
    server.server().Get("/fm/api/weather", [this, names](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.get_param_value("city");
        {
            std::lock_guard lock(names->first);
            names->second.push_back(name);
        }
        // Bremerhaven stays silent until the test ends; Bremen answers at once.
        if (name == "Bremerhaven") {
            std::unique_lock lock(_hold);
            // The wait gives _hold back while it sleeps, so the test can take the mutex to set the
            // flag.
            _released.wait(lock, [this] { return _open; });
        }
        res.set_content(R"({"temp_c":5})", "application/json");
    });
    start({.city = Millis(400)});
    // Returns while Bremerhaven's handler is still held, so it is the city's own 400 ms that end
    // that request, and Bremen's answer is kept.
    const auto results = awaitTask(service->fetchCities(citiesOf(QStringLiteral("Bremen"))));
    {
        // Let the handler go before the first ASSERT: a failing one leaves the test at once, and
        // the handler would then wait for good. The flag is set under the mutex so that the change
        // cannot slip in between the handler's check and its sleep.
        std::lock_guard lock(_hold);
        _open = true;
    }
    _released.notify_all();
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0].name, QStringLiteral("Bremen"));
    EXPECT_EQ((*results)[0].temp, 5);
    EXPECT_EQ((*results)[1].name, QStringLiteral("Bremerhaven"));
    EXPECT_EQ((*results)[1].temp, std::nullopt);
    std::lock_guard lock(names->first);
    // Both requests are under way together, so they may arrive in either order; sorting makes the
    // comparison independent of it.
    std::sort(names->second.begin(), names->second.end());
    EXPECT_EQ(names->second, (std::vector<std::string>{"Bremen", "Bremerhaven"}));
}

}  // namespace
}  // namespace tamsel
