// The state of the weather maps without widgets, over a held fake HTTP client: what a load keeps
// and replaces, overlapping loads, when the screens wait, and the selection's rules.
#include "weather/weather_model.h"

#include "platform/fake_http_client.h"
#include "test_printers.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

const QString kGermany = QStringLiteral("/fm/api/weather/germany");

constexpr const char *kTwoCities =
    R"({"cities":[{"name":"Kiel","lat":54.32,"lon":10.14,"temp":3},{"name":"München","lat":48.14,"lon":11.58,)"
    R"("temp":12},{"name":"Ohne","lat":50.0,"lon":9.0,"temp":null}]})";

class WeatherMapModelTest : public ::testing::Test {
protected:
    WeatherMapModelTest() { http->hold(true); }
    // The real client always ends a call; so does the fake here, or waiting frames would stay.
    ~WeatherMapModelTest() override {
        while (http->pendingCount() > 0) http->complete(0, HttpResponse::failure(QStringLiteral("test ended")));
    }
    static HttpResponse json(int status, const char *body) {
        return HttpResponse::answer(status, QString::fromUtf8(body));
    }
    static std::vector<QString> names(const std::vector<CityWeather> &cities) {
        std::vector<QString> out;
        for (const auto &c : cities) out.push_back(c.name);
        return out;
    }

    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<WeatherService> service = std::make_shared<WeatherService>(http, LiveSettings::defaults());
};

TEST_F(WeatherMapModelTest, TheGermanyMapWaitsOnlyWithoutCitiesAndAFailedLoadKeepsThem) {
    WeatherMapModel model(service);
    int loadingSignals = 0;
    QObject::connect(&model, &WeatherMapModel::loadingChanged, [&] { ++loadingSignals; });
    model.load();
    EXPECT_TRUE(model.loading());
    EXPECT_TRUE(model.waiting());
    ASSERT_EQ(http->pendingCount(), 1);
    EXPECT_EQ(http->pendingRequest(0).url.path(), kGermany);
    http->complete(0, json(200, kTwoCities));
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(names(model.cities()),
              (std::vector<QString>{QStringLiteral("Kiel"), QStringLiteral("München"), QStringLiteral("Ohne")}));
    EXPECT_EQ(loadingSignals, 2);

    // A refresh over known cities does not wait; one that fails keeps them.
    model.load();
    EXPECT_TRUE(model.loading());
    EXPECT_FALSE(model.waiting());
    http->complete(0, json(503, ""));
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(model.cities().size(), 3u);

    // Overlapping loads: each applies its answer as it ends, so the last to end wins.
    model.load();
    model.load();
    ASSERT_EQ(http->pendingCount(), 2);
    http->complete(1, json(200, R"({"cities":[{"name":"Bonn","lat":50.7,"lon":7.1,"temp":5}]})"));
    http->complete(0, json(200, R"({"cities":[{"name":"Ulm","lat":48.4,"lon":10.0,"temp":6}]})"));
    EXPECT_EQ(names(model.cities()), std::vector<QString>{QStringLiteral("Ulm")});
}

TEST_F(WeatherMapModelTest, AStatesMapAsksForEachCityWaitsWhileLoadingAndEveryLoadReplaces) {
    const BundeslandInfo &state = bundeslaender().front();
    const auto &expected = citiesOf(state.name);
    ASSERT_GE(expected.size(), 2u);
    WeatherMapModel model(state, service);
    ASSERT_EQ(model.state(), &state);
    model.load();
    EXPECT_TRUE(model.waiting());
    ASSERT_EQ(http->pendingCount(), static_cast<int>(expected.size()));
    // The first city fails, the others answer.
    http->complete(0, HttpResponse::failure(QStringLiteral("refused")));
    while (http->pendingCount() > 0) http->complete(0, json(200, R"({"temp_c":8})"));
    EXPECT_FALSE(model.waiting());
    ASSERT_EQ(model.cities().size(), expected.size());
    EXPECT_EQ(model.cities()[0].name, expected[0].name);
    EXPECT_EQ(model.cities()[0].temp, std::nullopt);
    EXPECT_EQ(model.cities()[1].temp, 8);

    // A refresh waits again, and its answers replace the figures.
    model.load();
    EXPECT_TRUE(model.waiting());
    while (http->pendingCount() > 0) http->complete(0, json(200, R"({"temp_c":-2})"));
    EXPECT_EQ(model.cities()[0].temp, -2);
}

TEST_F(WeatherMapModelTest, TheSelectionTogglesOutlivesALoadAndFindsItsState) {
    WeatherMapModel model(service);
    int selectionSignals = 0;
    QObject::connect(&model, &WeatherMapModel::selectionChanged, [&] { ++selectionSignals; });
    model.load();
    http->complete(0, json(200, kTwoCities));
    EXPECT_EQ(model.selectedIndex(), -1);
    EXPECT_EQ(model.stateOfSelected(), std::nullopt);

    model.toggle(1);
    ASSERT_TRUE(model.selected());
    EXPECT_EQ(model.selected()->name, QStringLiteral("München"));
    EXPECT_EQ(model.selectedIndex(), 1);
    ASSERT_TRUE(model.stateOfSelected());
    EXPECT_EQ(bundeslaender()[static_cast<std::size_t>(*model.stateOfSelected())].name, QStringLiteral("Bayern"));
    model.toggle(1);
    EXPECT_FALSE(model.selected());
    model.toggle(7);  // no such city: nothing happens
    EXPECT_EQ(selectionSignals, 2);

    // The selected record stays as it was picked; its dot is found by name in the next cities.
    model.toggle(0);
    model.load();
    http->complete(0, json(200, R"({"cities":[{"name":"Ulm","lat":48.4,"lon":10.0,"temp":6},)"
                                R"({"name":"Kiel","lat":54.32,"lon":10.14,"temp":9}]})"));
    EXPECT_EQ(model.selected()->temp, 3);
    EXPECT_EQ(model.selectedIndex(), 1);
    // A city without a temperature has no dot to select.
    CityWeather away = CityWeather::at(QStringLiteral("Ulm"), 48.4, 10.0);
    model.load();
    http->complete(0, json(200, R"({"cities":[{"name":"Ulm","lat":48.4,"lon":10.0,"temp":null}]})"));
    model.select(away);
    EXPECT_EQ(model.selectedIndex(), -1);
    // Outside every state's outline there is no state to open.
    model.select(CityWeather::at(QStringLiteral("Atlantik"), 47.0, -20.0));
    EXPECT_EQ(model.stateOfSelected(), std::nullopt);
}

}  // namespace
}  // namespace tamsel
