#pragma once
// The weather of one city, how the two weather answers of the API server are read, and the calls
// that fetch them.
//
// Reading is strict where the tolerant rule of the live data does not apply: the integer values
// must be JSON integers (no fraction, no exponent, no text), so 12.5 or "12" makes the answer
// fail. The Germany answer then fails as a whole; a state's city answer fails for that city only.
//
// Threading: the service on the UI thread only (the HTTP seam's rule); a long Germany answer is read
// on the worker.

#include "live/settings.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "weather/germany_states.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tamsel {

struct CityWeather {
    QString name;
    double lat = 0;
    double lon = 0;
    std::optional<int> temp;  // whole °C
    std::optional<int> feelsLike;
    std::optional<QString> description;
    std::optional<int> humidity;   // percent
    std::optional<int> wind;       // km/h
    std::optional<QString> color;  // a colour chosen by the server, "#RRGGBB"

    // One element of the Germany answer's "cities". Throws WeatherFormatError for a value of the
    // wrong kind.
    static CityWeather fromJson(const nlohmann::json &json);
    // A city without weather.
    static CityWeather at(QString name, double lat, double lon);
    bool operator==(const CityWeather &) const = default;
};

class WeatherFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both answers are read within the limits of the live data's reader (live/live_parse.h: members of
// a list or object, lengths of texts); what was cut to them is said in *cut (empty when nothing
// was), which the calls log as they log a bad answer. Reading is pure: it may run on any thread.
//
// The cities of a Germany answer's body (status 200): its "cities", absent or null read as none.
// Throws WeatherFormatError when the body is no JSON object, "cities" no array, or an element bad.
std::vector<CityWeather> parseGermanyWeather(const QString &body, QString *cut = nullptr);
// One city's answer (status 200) with name and position from the city table. Throws
// WeatherFormatError for a body that is no object or a value of the wrong kind.
CityWeather parseCityWeather(const StateCity &city, const QString &body, QString *cut = nullptr);

struct WeatherTimeouts {
    Millis germany{12000};
    Millis city{10000};
};

inline constexpr const char *kWeatherLogContext = "Weather fetch error: ";

class WeatherService {
public:
    WeatherService(std::shared_ptr<HttpClient> http, LiveSettings settings, WeatherTimeouts timeouts = {});

    // GETs "/fm/api/weather/germany". The cities when they are to be replaced (status 200 with a
    // good body); none when they stay as they are. A failure (no answer, a bad body) writes one
    // line "Weather fetch error: " and its error, and so does an answer cut to the limits; another
    // status writes none.
    QCoro::Task<std::optional<std::vector<CityWeather>>> fetchGermany() const;
    // GETs "/fm/api/weather" with the city's name as "city". Always a record: a failed request,
    // another status or a bad answer give the city without weather, silently.
    QCoro::Task<CityWeather> fetchCityWeather(StateCity city) const;
    // One request per city, all at once; the results in the order of the list once all ended.
    QCoro::Task<std::vector<CityWeather>> fetchCities(std::vector<StateCity> cities) const;

private:
    std::shared_ptr<HttpClient> _http;
    LiveSettings _settings;
    WeatherTimeouts _timeouts;
};

}  // namespace tamsel
