#pragma once
// The screen of one state over the whole window: its outline as a dot pattern, a dot for each of
// its cities coloured by the temperature, and the tooltip and detail card (without chips) of the
// city the listener picks. Each opening is a new screen with a WeatherMapModel of the state, which
// asks the API server for every city's weather at once, one request per city; the screen shows the
// results together when the last one ended.
//
// The back arrow, Escape and Alt+Left close it; the refresh button loads again and keeps the
// selection. Failures are per city and silent: a city without an answer gets no dot.
//
// Keyboard: Tab reaches the back arrow, the refresh button, the map and the detail card.
//
// Threading: UI thread only.

#include "weather/city_weather.h"
#include "weather/germany_states.h"
#include "weather/weather_model.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace tamsel {

class CityDetailCard;
class IconButton;
class Spinner;
class WeatherMapView;

class BundeslandDetailScreen : public QWidget {
    Q_OBJECT
public:
    BundeslandDetailScreen(const BundeslandInfo &state, std::shared_ptr<WeatherService> service,
                           QWidget *parent = nullptr);

    const BundeslandInfo &state() const { return _state; }
    WeatherMapModel *model() const { return _model; }

    WeatherMapView *map() const { return _map; }
    IconButton *backButton() const { return _back; }
    IconButton *refreshButton() const { return _refresh; }
    CityDetailCard *detailCard() const { return _card; }
    QWidget *spinner() const { return _spinner; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    const BundeslandInfo &_state;
    WeatherMapModel *_model;
    IconButton *_back;
    IconButton *_refresh;
    QWidget *_spinner;
    QWidget *_body;
    WeatherMapView *_map;
    CityDetailCard *_card;
};

}  // namespace tamsel
