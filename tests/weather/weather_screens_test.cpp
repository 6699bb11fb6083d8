// The two weather screens wired to the real HTTP client and a server on 127.0.0.1: what shows while
// loading, after a failure and after a refresh; taps on dots, tooltip and states; the keyboard; the
// state screen's requests.
#include "weather/bundesland_detail_screen.h"
#include "weather/weather_map_screen.h"
#include "weather/weather_widgets.h"

#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/tappable.h"
#include "ui/page_stack.h"
#include "ui/per_window.h"

#include "async_wait.h"
#include "local_http_server.h"
#include "test_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace tamsel {
namespace {

using test::LocalHttpServer;
using testing::waitUntil;

constexpr const char *kTwoCities =
    R"({"cities":[{"name":"Kiel","lat":54.32,"lon":10.14,"temp":3,"feelsLike":-1,"description":"Nebel","humidity":91,)"
    R"("wind":14,"color":"#38BDF8"},{"name":"München","lat":48.14,"lon":11.58,"temp":12},)"
    R"({"name":"Ohne","lat":50.0,"lon":9.0,"temp":null}]})";

class WeatherScreensTest : public ::testing::Test {
protected:
    struct Germany {
        std::mutex mutex;
        int status = 200;
        std::string body = kTwoCities;
        bool hold = false;
        std::atomic<int> requests{0};
    };
    struct Cities {
        std::mutex mutex;
        std::vector<std::string> names;
    };

    void SetUp() override {
        server.server().Get("/fm/api/weather/germany", [g = germany](const httplib::Request &, httplib::Response &res) {
            ++g->requests;
            for (;;) {
                {
                    std::lock_guard lock(g->mutex);
                    if (!g->hold) {
                        res.status = g->status;
                        res.set_content(g->body, "application/json");
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        server.server().Get("/fm/api/weather", [c = cities](const httplib::Request &req, httplib::Response &res) {
            const std::string name = req.get_param_value("city");
            {
                std::lock_guard lock(c->mutex);
                c->names.push_back(name);
            }
            // Every city answers but Passau, which fails.
            if (name == "Passau") res.status = 500;
            res.set_content(R"({"temp_c":8,"description":"Wolkig"})", "application/json");
        });
        server.start();
        LiveSettings settings = LiveSettings::defaults();
        settings.apiBase = server.base();
        service = std::make_shared<WeatherService>(makeHttpClient(), settings);
        window.resize(900, 1000);
    }
    void TearDown() override {
        {
            std::lock_guard lock(germany->mutex);
            germany->hold = false;
        }
    }

    WeatherMapScreen *openMap() {
        auto *screen = new WeatherMapScreen(service, &window);
        screen->setGeometry(window.rect());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return screen;
    }
    void holdGermany(bool on) {
        std::lock_guard lock(germany->mutex);
        germany->hold = on;
    }

    std::shared_ptr<Germany> germany = std::make_shared<Germany>();
    std::shared_ptr<Cities> cities = std::make_shared<Cities>();
    LocalHttpServer server;
    std::shared_ptr<WeatherService> service;
    QWidget window;
};

std::vector<QString> dotNames(WeatherMapView *map) {
    std::vector<QString> names;
    for (Tappable *dot : map->dots()) names.push_back(dot->accessibleName());
    return names;
}

TEST_F(WeatherScreensTest, TheLoadingViewShowsOnlyWhileNoCitiesAreKnown) {
    holdGermany(true);
    WeatherMapScreen *screen = openMap();
    EXPECT_TRUE(screen->model()->loading());
    EXPECT_TRUE(screen->loadingView()->isVisible());
    EXPECT_FALSE(screen->map()->isVisible());
    const auto labels = screen->loadingView()->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Lade Wetter für 23 Städte..."));

    holdGermany(false);
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }, 5000));
    EXPECT_FALSE(screen->loadingView()->isVisible());
    EXPECT_TRUE(screen->map()->isVisible());
    // Cities without a temperature get no dot; each dot is named with its temperature.
    EXPECT_EQ(dotNames(screen->map()),
              (std::vector<QString>{QStringLiteral("Kiel, 3°C"), QStringLiteral("München, 12°C")}));

    // A refresh keeps the map and shows no spinner; a failed one keeps the cities.
    holdGermany(true);
    germany->status = 503;
    screen->refreshButton()->tap();
    EXPECT_TRUE(screen->model()->loading());
    EXPECT_FALSE(screen->loadingView()->isVisible());
    EXPECT_TRUE(screen->map()->isVisible());
    holdGermany(false);
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }, 5000));
    EXPECT_EQ(screen->model()->cities().size(), 3u);
    EXPECT_EQ(germany->requests.load(), 2);
}

TEST_F(WeatherScreensTest, AFailedFirstLoadLeavesTheMapWithoutDots) {
    germany->status = 500;
    WeatherMapScreen *screen = openMap();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }, 5000));
    EXPECT_TRUE(screen->map()->isVisible());
    EXPECT_TRUE(screen->map()->dots().empty());
}

TEST_F(WeatherScreensTest, TapsOnDotsAndTooltipSelectAndClearAndTheSelectionOutlivesALoad) {
    WeatherMapScreen *screen = openMap();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }, 5000));
    WeatherMapView *map = screen->map();
    Tappable *kiel = map->dots()[0];
    QTest::mouseClick(kiel, Qt::LeftButton, {}, kiel->rect().center());
    ASSERT_TRUE(screen->model()->selected());
    EXPECT_EQ(screen->model()->selected()->name, QStringLiteral("Kiel"));
    EXPECT_TRUE(kiel->isChecked());
    EXPECT_TRUE(map->tooltip()->isVisible());
    EXPECT_TRUE(screen->detailCard()->isVisible());
    EXPECT_EQ(screen->detailCard()->accessibleName(),
              QStringLiteral("Kiel, 3°C, Nebel, gefühlt -1°C, Feuchte 91 %, Wind 14 km/h"));
    // Kiel is near the top: its tooltip goes below the dot.
    EXPECT_GT(map->tooltip()->geometry().center().y(), kiel->geometry().center().y());

    // The next load brings other figures; the card keeps the selected record, the dot is found by name.
    germany->body = R"({"cities":[{"name":"Kiel","lat":54.32,"lon":10.14,"temp":9}]})";
    screen->model()->load();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }, 5000));
    EXPECT_EQ(screen->model()->selected()->temp, 3);
    ASSERT_EQ(map->dots().size(), 1u);
    EXPECT_TRUE(map->dots()[0]->isChecked());

    // A tap on the tooltip clears; so does a tap on the selected dot.
    QTest::mouseClick(map->tooltip(), Qt::LeftButton, {}, map->tooltip()->rect().center());
    EXPECT_FALSE(screen->model()->selected());
    EXPECT_FALSE(screen->detailCard()->isVisible());
    Tappable *dot = map->dots()[0];
    QTest::mouseClick(dot, Qt::LeftButton, {}, dot->rect().center());
    ASSERT_TRUE(screen->model()->selected());
    QTest::mouseClick(dot, Qt::LeftButton, {}, dot->rect().center());
    EXPECT_FALSE(screen->model()->selected());
}

TEST_F(WeatherScreensTest, ATapOnAStateOpensItsScreenWhichAsksForEachCityAndClosesBackToTheMap) {
    WeatherMapScreen *screen = openMap();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }, 5000));
    WeatherMapView *map = screen->map();
    // Nürnberg lies in Bayern and far enough from München's dot.
    CityWeather nuremberg;
    nuremberg.lat = 49.45;
    nuremberg.lon = 11.08;
    QTest::mouseClick(map, Qt::LeftButton, {}, map->dotCentre(nuremberg).toPoint());
    PageStack *pages = PageStack::of(&window);
    ASSERT_EQ(pages->depth(), 1);
    auto *bavaria = qobject_cast<BundeslandDetailScreen *>(pages->top());
    ASSERT_NE(bavaria, nullptr);
    EXPECT_EQ(bavaria->state().name, QStringLiteral("Bayern"));
    ASSERT_TRUE(waitUntil([&] { return !bavaria->model()->loading(); }, 5000));
    {
        std::lock_guard lock(cities->mutex);
        EXPECT_EQ(cities->names.size(), 10u);
    }
    // Passau failed: nine dots, named with the app's spelling.
    EXPECT_EQ(bavaria->model()->cities().size(), 10u);
    EXPECT_EQ(bavaria->map()->dots().size(), 9u);
    EXPECT_EQ(bavaria->map()->dots()[0]->accessibleName(), QStringLiteral("München, 8°C"));
    EXPECT_EQ(bavaria->map()->dots()[0]->objectName(), QStringLiteral("München"));

    // Opening says whose screen it is (its first control, which takes the focus, names only
    // itself), and Tab stays on it: the map beneath is hidden.
    ASSERT_TRUE(waitUntil([&] { return !pages->isAnimating(); }, 3000));
    EXPECT_EQ(perWindow<LiveRegion>(&window)->lastText(), QStringLiteral("Bayern"));
    EXPECT_FALSE(map->isVisible());

    // A tap far from every dot clears and opens nothing.
    bavaria->model()->select(bavaria->model()->cities()[0]);
    bavaria->map()->tapAt(bavaria->map()->frameRect().topLeft() + QPointF(22, 22));
    EXPECT_FALSE(bavaria->model()->selected());
    EXPECT_EQ(pages->depth(), 1);

    // Alt+Left closes it; the map is as it was left.
    bavaria->backButton()->setFocus();
    QTest::keyClick(bavaria->backButton(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return pages->depth() == 0; }, 3000));
    EXPECT_EQ(screen->model()->cities().size(), 3u);
}

TEST_F(WeatherScreensTest, ArrowKeysSelectAndEnterOpensTheStateOfTheSelectedCity) {
    WeatherMapScreen *screen = openMap();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }, 5000));
    WeatherMapView *map = screen->map();
    map->setFocus(Qt::TabFocusReason);
    QTest::keyClick(map, Qt::Key_Down);  // nothing selected: the city nearest the middle
    ASSERT_TRUE(screen->model()->selected());
    EXPECT_EQ(screen->model()->selected()->name, QStringLiteral("München"));
    QTest::keyClick(map, Qt::Key_Up);
    EXPECT_EQ(screen->model()->selected()->name, QStringLiteral("Kiel"));
    QTest::keyClick(map, Qt::Key_Up);  // nothing further north
    EXPECT_EQ(screen->model()->selected()->name, QStringLiteral("Kiel"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(map->dots()[0])->state().checked, true);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(map)->role(), QAccessible::Canvas);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(map)
                    ->text(QAccessible::Description)
                    .startsWith(QStringLiteral("Ausgewählt: Kiel, 3°C")));
    QTest::keyClick(map, Qt::Key_Return);
    auto *opened = qobject_cast<BundeslandDetailScreen *>(PageStack::of(&window)->top());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->state().name, QStringLiteral("Schleswig-Holstein"));
}

TEST_F(WeatherScreensTest, TheButtonBesideRefreshOpensTheStateOfTheSelectedCity) {
    germany->body = R"({"cities":[{"name":"Bremen","lat":53.08,"lon":8.80,"temp":6},)"
                    R"({"name":"Kiel","lat":54.32,"lon":10.14,"temp":3}]})";
    WeatherMapScreen *screen = openMap();
    ASSERT_TRUE(waitUntil([&] { return !screen->model()->loading(); }, 5000));
    Tappable *link = screen->openStateButton();
    EXPECT_FALSE(link->isVisible());
    QTest::mouseClick(screen->map(), Qt::LeftButton, {},
                      screen->map()->dotCentre(screen->model()->cities()[0]).toPoint());
    ASSERT_TRUE(screen->model()->selected());
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(link)->text(QAccessible::Name),
              QStringLiteral("Bundesland Bremen öffnen"));
    link->setFocus(Qt::TabFocusReason);
    QTest::keyClick(link, Qt::Key_Return);
    auto *opened = qobject_cast<BundeslandDetailScreen *>(PageStack::of(&window)->top());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->state().name, QStringLiteral("Bremen"));
}

// The Germany map by itself at the sizes of a 1280 x 720 window (without and with a selected city),
// with all of its cities: a click on each state beside the dots opens that state (the city states
// at the larger size), and Enter on the city of a city state opens the city state, not the state
// around it.
TEST(WeatherMapStates, EveryStateOpensByMouseAndTheCityStatesByKeyboard) {
    struct Place {
        const char *name;
        double lat, lon;
    };
    const Place cities[] = {
        {"Kiel", 54.32, 10.14},       {"Hamburg", 53.55, 9.99},   {"Schwerin", 53.63, 11.41},
        {"Rostock", 54.09, 12.10},    {"Bremen", 53.08, 8.80},    {"Hannover", 52.37, 9.73},
        {"Berlin", 52.52, 13.41},     {"Potsdam", 52.40, 13.07},  {"Magdeburg", 52.13, 11.64},
        {"Düsseldorf", 51.23, 6.78},  {"Köln", 50.94, 6.96},      {"Dortmund", 51.51, 7.47},
        {"Erfurt", 50.98, 11.03},     {"Dresden", 51.05, 13.74},  {"Leipzig", 51.34, 12.37},
        {"Wiesbaden", 50.08, 8.24},   {"Frankfurt", 50.11, 8.68}, {"Mainz", 49.99, 8.27},
        {"Saarbrücken", 49.23, 7.00}, {"Stuttgart", 48.78, 9.18}, {"Freiburg", 47.99, 7.85},
        {"München", 48.14, 11.58},    {"Nürnberg", 49.45, 11.08},
    };
    // Beside the dots, inside each state; the city states are small enough at 224 px that only
    // the button beside the refresh button reaches them there.
    struct Tap {
        const char *name;
        double lat, lon;
        bool cityState;
    };
    const Tap taps[] = {
        {"Schleswig-Holstein", 53.99, 9.47, false},
        {"Hamburg", 53.46, 10.18, true},
        {"Mecklenburg-Vorpommern", 53.71, 12.48, false},
        {"Niedersachsen", 52.89, 10.65, false},
        {"Bremen", 53.17, 8.62, true},
        {"Brandenburg", 53.10, 13.08, false},
        {"Berlin", 52.55, 13.18, true},
        {"Nordrhein-Westfalen", 50.97, 8.04, false},
        {"Sachsen-Anhalt", 51.63, 11.69, false},
        {"Thüringen", 50.54, 11.21, false},
        {"Sachsen", 50.82, 13.04, false},
        {"Hessen", 50.57, 9.05, false},
        {"Rheinland-Pfalz", 49.97, 7.48, false},
        {"Saarland", 49.54, 6.97, false},
        {"Baden-Württemberg", 48.25, 9.17, false},
        {"Bayern", 48.69, 10.55, false},
    };
    std::vector<CityWeather> weather;
    for (const Place &p : cities) {
        CityWeather c;
        c.name = QString::fromUtf8(p.name);
        c.lat = p.lat;
        c.lon = p.lon;
        c.temp = 10;
        weather.push_back(c);
    }
    WeatherMapModel model(nullptr);  // never loads
    model.setCities(weather);
    QWidget window;
    auto *map = new WeatherMapView(model, &window);
    int opened = -1;
    map->setOnOpenState([&](int index) { opened = index; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto nameOf = [](int index) {
        return index < 0 ? QStringLiteral("nothing") : bundeslaender()[static_cast<std::size_t>(index)].name;
    };
    for (const QSize size : {QSize(314, 424), QSize(224, 302)}) {
        window.resize(size);
        map->setGeometry(window.rect());
        for (const Tap &tap : taps) {
            if (tap.cityState && size.width() < 300) continue;
            SCOPED_TRACE(std::string(tap.name) + " at " + std::to_string(size.width()));
            CityWeather at;
            at.lat = tap.lat;
            at.lon = tap.lon;
            opened = -1;
            QTest::mouseClick(map, Qt::LeftButton, {}, map->dotCentre(at).toPoint());
            EXPECT_EQ(nameOf(opened), QString::fromUtf8(tap.name));
            EXPECT_FALSE(model.selected());
        }
    }
    map->setFocus(Qt::TabFocusReason);
    for (const char *state : {"Hamburg", "Bremen", "Berlin"}) {
        SCOPED_TRACE(state);
        const auto city = std::find_if(weather.begin(), weather.end(),
                                       [&](const CityWeather &c) { return c.name == QString::fromUtf8(state); });
        model.select(*city);
        opened = -1;
        QTest::keyClick(map, Qt::Key_Return);
        EXPECT_EQ(nameOf(opened), QString::fromUtf8(state));
    }
}

// The tooltip with all its rows stays whole inside the map at the map's sizes in a 1280 x 720
// window (without and with a selected city's card), for cities at each edge: the south's went
// past the bottom and lost the "Wind" row.
TEST(WeatherMapStates, TheTooltipOfEveryEdgeCityStaysWholeInsideTheMap) {
    struct Place {
        const char *name;
        double lat, lon;
    };
    const Place places[] = {{"Kiel", 54.32, 10.14},    {"Rostock", 54.09, 12.10},    {"Freiburg", 47.99, 7.85},
                            {"München", 48.14, 11.58}, {"Saarbrücken", 49.23, 7.00}, {"Dresden", 51.05, 13.74}};
    std::vector<CityWeather> weather;
    for (const Place &p : places) {
        CityWeather c;
        c.name = QString::fromUtf8(p.name);
        c.lat = p.lat;
        c.lon = p.lon;
        c.temp = 10;
        c.feelsLike = 8;
        c.humidity = 80;
        c.wind = 12;
        c.description = QStringLiteral("Leichter Regen");
        weather.push_back(c);
    }
    WeatherMapModel model(nullptr);
    model.setCities(weather);
    QWidget window;
    auto *map = new WeatherMapView(model, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QSize size : {QSize(314, 424), QSize(224, 302)}) {
        window.resize(size);
        map->setGeometry(window.rect());
        for (const CityWeather &city : weather) {
            SCOPED_TRACE(city.name.toStdString() + " at " + std::to_string(size.width()));
            model.select(city);
            ASSERT_TRUE(map->tooltip()->isVisible());
            const QRect card = map->tooltip()->geometry().adjusted(16, 16, -16, -16);
            EXPECT_TRUE(map->rect().contains(card))
                << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
        }
    }
}

}  // namespace
}  // namespace tamsel
