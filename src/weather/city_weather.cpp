/*
 * Fetches weather from the API server and turns the JSON answers into CityWeather records. Both
 * parsers share the typed field readers, which throw WeatherFormatError for a value of the wrong
 * kind. An element of the Germany answer carries its own name and position, while a single city's
 * answer gives only the weather and takes the rest from the city table. The service calls catch
 * the format error and give back a result without weather or without a list. fetchCities starts
 * one fetchCityWeather per city and gathers the records.
 */
#include "weather/city_weather.h"

#include "live/live_parse.h"
#include "platform/debug_log.h"
#include "platform/worker.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace tamsel {

namespace {

using json = nlohmann::json;

const QString kGermanyPath = QStringLiteral("/fm/api/weather/germany");
const QString kCityPath = QStringLiteral("/fm/api/weather");

[[noreturn]] void fail(const std::string &what) { throw WeatherFormatError(what); }

// Absent and null are one case for the readers below. The pointer leads into object, so it holds
// only while that JSON value lives unchanged.
const json *field(const json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A value's text form: a string as it is, anything else as written in JSON.
QString textOf(const json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // The replace handler writes a substitute character for bytes that are not UTF-8; the default
    // handler would throw the library's own error, which the catches for WeatherFormatError let
    // through.
    return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// None for an absent or null value keeps a missing temperature apart from a measured 0.
std::optional<int> integerOf(const json &object, const char *key) {
    const json *value = field(object, key);
    if (!value) return std::nullopt;
    // A number written with a fraction or an exponent is a real, however whole its value.
    if (!value->is_number_integer()) fail(std::string("\"") + key + "\" is not an integer: " + value->dump());
    // The parser stores a whole number without a minus sign as unsigned. Read as int64,
    // 18446744073709551615 would become -1 and pass the signed range check, so this case is
    // compared unsigned.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) fail(std::string(key) + " out of range");
        return static_cast<int>(u);
    }
    const auto i = value->get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        fail(std::string(key) + " out of range");
    }
    return static_cast<int>(i);
}

// Absent or null gives 0 here, since a position has no "none". Whole numbers are accepted too: 52
// reads as 52.0.
double floatOf(const json &object, const char *key) {
    const json *value = field(object, key);
    if (!value) return 0;
    if (!value->is_number()) fail(std::string("\"") + key + "\" is not a number: " + value->dump());
    return value->get<double>();
}

std::optional<QString> optionalTextOf(const json &object, const char *key) {
    const json *value = field(object, key);
    if (!value) return std::nullopt;
    return textOf(*value);
}

// The answer read within the limits of every reader of outside data (live/live_parse.h): what was
// cut to them is said in *cut.
json parseObject(const QString &body, QString *cut) {
    QString error;
    json parsed = parseJson(body, &error, cut);
    // Tested before is_object: a discarded value is no object either, and the parser's own error
    // text would be lost.
    if (parsed.is_discarded()) fail("body is not JSON: " + error.toStdString());
    if (!parsed.is_object()) fail("body is not a JSON object");
    return parsed;
}

// A reading that throws for a bad answer, as a result: the reading may run on the worker.
struct GermanyReading {
    std::optional<std::vector<CityWeather>> cities;
    QString error;
    QString cut;
};

// Either cities or error is filled, not both. cut is written through a pointer into the reading,
// so what the parser noted there survives a throw.
GermanyReading readGermany(const QString &body) {
    GermanyReading reading;
    try {
        reading.cities = parseGermanyWeather(body, &reading.cut);
    } catch (const WeatherFormatError &e) {
        reading.error = QString::fromUtf8(e.what());
    }
    return reading;
}

}  // namespace

// The optional fields stay empty; without a temp, tapTarget and cityInDirection pass over the
// city.
CityWeather CityWeather::at(QString name, double lat, double lon) {
    CityWeather city;
    city.name = std::move(name);
    city.lat = lat;
    city.lon = lon;
    return city;
}

CityWeather CityWeather::fromJson(const json &object) {
    if (!object.is_object()) fail("city is not an object: " + object.dump());
    CityWeather city;
    if (const json *name = field(object, "name")) city.name = textOf(*name);
    city.lat = floatOf(object, "lat");
    city.lon = floatOf(object, "lon");
    city.temp = integerOf(object, "temp");
    city.feelsLike = integerOf(object, "feelsLike");
    city.description = optionalTextOf(object, "description");
    city.humidity = integerOf(object, "humidity");
    city.wind = integerOf(object, "wind");
    city.color = optionalTextOf(object, "color");
    return city;
}

std::vector<CityWeather> parseGermanyWeather(const QString &body, QString *cut) {
    const json answer = parseObject(body, cut);
    std::vector<CityWeather> cities;
    const json *list = field(answer, "cities");
    // A missing list is a good answer with no cities: fetchGermany then returns an empty vector,
    // not nullopt.
    if (!list) return cities;
    if (!list->is_array()) fail("\"cities\" is not an array");
    cities.reserve(list->size());
    for (const json &element : *list) cities.push_back(CityWeather::fromJson(element));
    return cities;
}

CityWeather parseCityWeather(const StateCity &city, const QString &body, QString *cut) {
    const json answer = parseObject(body, cut);
    CityWeather result = CityWeather::at(city.name, city.lat, city.lon);
    result.temp = integerOf(answer, "temp_c");
    result.feelsLike = integerOf(answer, "feels_like_c");
    if (const json *description = field(answer, "description")) {
        // Stricter than optionalTextOf: a description of 12 becomes the text "12" in a Germany
        // element but fails here.
        if (!description->is_string()) fail("\"description\" is not a text");
        result.description = textOf(*description);
    }
    result.humidity = integerOf(answer, "humidity");
    result.wind = integerOf(answer, "wind_kph");
    return result;
}

WeatherService::WeatherService(std::shared_ptr<HttpClient> http, LiveSettings settings, WeatherTimeouts timeouts)
    : _http(std::move(http)), _settings(std::move(settings)), _timeouts(timeouts) {}

// Each call copies what it needs before its wait and touches no member afterwards, so the service
// may be destroyed while a call is in flight.

QCoro::Task<std::optional<std::vector<CityWeather>>> WeatherService::fetchGermany() const {
    const std::shared_ptr<HttpClient> http = _http;
    const QUrl url = _settings.apiUrl(kGermanyPath);
    const Millis timeout = _timeouts.germany;
    const HttpResponse response = co_await http->get(url, timeout);
    if (response.failed()) {
        debugLog(QString::fromUtf8(kWeatherLogContext), response.error);
        co_return std::nullopt;
    }
    if (response.status != 200) co_return std::nullopt;
    // A long answer is read on the worker.
    GermanyReading reading = co_await readAnswer(response.body, readGermany);
    if (!reading.cut.isEmpty()) debugLog(QString::fromUtf8(kWeatherLogContext), reading.cut);
    if (!reading.error.isEmpty()) debugLog(QString::fromUtf8(kWeatherLogContext), reading.error);
    // A member of a local is not moved by co_return on its own; without std::move the whole list
    // would be copied.
    co_return std::move(reading.cities);
}

// city is taken by value so that the coroutine's frame owns it across the wait, even when the
// caller passed a temporary.
QCoro::Task<CityWeather> WeatherService::fetchCityWeather(StateCity city) const {
    const std::shared_ptr<HttpClient> http = _http;
    const QUrl url = _settings.apiUrl(kCityPath);
    const Millis timeout = _timeouts.city;
    const QList<QPair<QString, QString>> query{{QStringLiteral("city"), city.name}};
    const HttpResponse response = co_await http->get(url, timeout, query);
    if (!response.failed() && response.status == 200) {
        QString cut;
        try {
            CityWeather weather = parseCityWeather(city, response.body, &cut);
            // Reached only after a successful parse; a throw skips this line, so a bad answer logs
            // nothing here.
            if (!cut.isEmpty()) debugLog(QString::fromUtf8(kWeatherLogContext), cut);
            co_return weather;
        } catch (const WeatherFormatError &) {
            // A bad answer counts as no answer for this city.
        }
    }
    co_return CityWeather::at(city.name, city.lat, city.lon);
}

QCoro::Task<std::vector<CityWeather>> WeatherService::fetchCities(std::vector<StateCity> cities) const {
    // Tasks run from their creation: every request is in flight before the first wait.
    std::vector<QCoro::Task<CityWeather>> pending;
    pending.reserve(cities.size());
    for (const StateCity &city : cities) pending.push_back(fetchCityWeather(city));
    std::vector<CityWeather> results;
    results.reserve(pending.size());
    // Awaited in list order, so results[i] belongs to cities[i] whichever answer comes first. The
    // requests already overlap, so later tasks may be finished when their turn comes.
    for (auto &task : pending) results.push_back(co_await std::move(task));
    co_return results;
}

}  // namespace tamsel
