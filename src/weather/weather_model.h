#pragma once
// The state of a weather map without widgets: the cities of the last load, the city the listener
// selected, and whether a load is in flight. One model serves the Germany map and one the map of
// each opened state; the map widget and its screen show it and pass the listener's picks in.
//
// The Germany map's cities come from the Germany call, and a load that fails keeps the cities
// known. A state's map asks for each of its cities at once and every load replaces its cities (a
// city without an answer has no temperature). Loads may overlap: each applies its result when it
// ends, so the last to end wins. The selected city is the model's own copy of the record and is
// kept over loads; its dot is found by name.
//
// Threading: UI thread only.

#include "weather/city_weather.h"
#include "weather/germany_states.h"

#include <QObject>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace tamsel {

class WeatherMapModel final : public QObject {
    Q_OBJECT
public:
    // The Germany map. The caller starts the first load().
    explicit WeatherMapModel(std::shared_ptr<WeatherService> service, QObject *parent = nullptr);
    // The map of a state of bundeslaender(). The caller starts the first load().
    WeatherMapModel(const BundeslandInfo &state, std::shared_ptr<WeatherService> service, QObject *parent = nullptr);

    // The state shown; none on the Germany map.
    const BundeslandInfo *state() const { return _state; }

    // Starts a load; an answer that arrives after the model is gone changes nothing.
    void load();
    // From the start of a load until a load ends.
    bool loading() const { return _loading; }
    // Whether the screen shows its waiting view instead of the map: the Germany map while it loads
    // and knows no cities (a refresh over a shown map keeps the map), a state's map while it loads.
    bool waiting() const;

    const std::vector<CityWeather> &cities() const { return _cities; }
    // Replaces the cities as a load does (for tests and benchmarks that bring their own).
    void setCities(std::vector<CityWeather> cities);
    const std::optional<CityWeather> &selected() const { return _selected; }
    // The index in cities() of the selected city's dot (the city of that name with a temperature);
    // -1 when none is selected or it has no dot.
    int selectedIndex() const;
    void select(std::optional<CityWeather> city);
    // A tap on the dot of cities()[index]: selects that city, or clears the selection when the
    // city is the one selected.
    void toggle(std::size_t index);
    // The index in bundeslaender() of the state the selected city lies in (stateAt: an enclosed
    // city state before the state around it); none without a selection or outside every state.
    std::optional<int> stateOfSelected() const;

signals:
    void citiesChanged();
    void selectionChanged();
    void loadingChanged();

private:
    void setLoading(bool on);

    const BundeslandInfo *_state = nullptr;
    std::shared_ptr<WeatherService> _service;
    std::vector<CityWeather> _cities;
    std::optional<CityWeather> _selected;
    bool _loading = false;
};

}  // namespace tamsel
