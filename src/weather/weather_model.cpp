/*
 * Loads the weather for either kind of map and holds what the map shows: the cities, the picked
 * city and the loading flag. load() raises the flag; the service's answer then goes through
 * setCities and lowers it again. Values are stored before their signal goes out, so a slot that
 * reads the model sees the new state.
 */
#include "weather/weather_model.h"

#include "weather/map_geometry.h"

#include <QCoroTask>

namespace tamsel {

WeatherMapModel::WeatherMapModel(std::shared_ptr<WeatherService> service, QObject *parent)
    : QObject(parent), _service(std::move(service)) {}

// Keeps the address of state and no copy, so the entry has to outlive the model.
WeatherMapModel::WeatherMapModel(const BundeslandInfo &state, std::shared_ptr<WeatherService> service, QObject *parent)
    : QObject(parent), _state(&state), _service(std::move(service)) {}

void WeatherMapModel::load() {
    setLoading(true);
    if (_state) {
        QCoro::connect(_service->fetchCities(citiesOf(_state->name)), this, [this](std::vector<CityWeather> results) {
            setCities(std::move(results));
            // Lowered after the cities are in, because loadingChanged makes a screen leave its
            // waiting view and read them.
            setLoading(false);
        });
        return;
    }
    QCoro::connect(_service->fetchGermany(), this, [this](std::optional<std::vector<CityWeather>> result) {
        if (result) setCities(std::move(*result));
        setLoading(false);
    });
}

bool WeatherMapModel::waiting() const { return _loading && (_state || _cities.empty()); }

int WeatherMapModel::selectedIndex() const {
    if (!_selected) return -1;
    for (std::size_t i = 0; i < _cities.size(); ++i) {
        // A city without a temperature is passed over even if its name matches, since it has no
        // dot.
        if (_cities[i].temp && _cities[i].name == _selected->name) return static_cast<int>(i);
    }
    return -1;
}

void WeatherMapModel::select(std::optional<CityWeather> city) {
    _selected = std::move(city);
    emit selectionChanged();
}

void WeatherMapModel::toggle(std::size_t index) {
    if (index >= _cities.size()) return;
    const CityWeather &city = _cities[index];
    if (_selected && _selected->name == city.name) {
        select(std::nullopt);
    } else {
        select(city);
    }
}

std::optional<int> WeatherMapModel::stateOfSelected() const {
    if (!_selected) return std::nullopt;
    const int state = stateAt(_selected->lat, _selected->lon);
    if (state < 0) return std::nullopt;
    return state;
}

void WeatherMapModel::setLoading(bool on) {
    _loading = on;
    emit loadingChanged();
}

void WeatherMapModel::setCities(std::vector<CityWeather> cities) {
    _cities = std::move(cities);
    emit citiesChanged();
}

}  // namespace tamsel
