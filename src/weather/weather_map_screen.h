#pragma once
// The weather tab: a dark map of Germany with the state borders, a coloured dot per city that the
// API server reports, the legend, and the tooltip and detail card of the city the listener picks.
// A tap on a state outside the dots opens that state's screen over the window (fancyRoute); coming
// back finds the map as it was left.
//
// The shell creates it once; it loads the weather at once and again only on the refresh button.
// What it shows is its WeatherMapModel's: while a load is in flight and no cities are known the
// loading view; a refresh over a shown map keeps the map and shows no spinner. A failed load
// changes nothing on screen.
//
// While a city is selected, a button beside the refresh button opens the state it lies in (the
// only way to the city states' screens that does not need a tap beside a small dot).
//
// Keyboard: Tab reaches that button, the refresh button, the map, the legend and the detail card;
// on the map the arrow keys move the selection and Enter opens the state of the selected city.
//
// Threading: UI thread only.

#include "ui/effects.h"
#include "weather/city_weather.h"
#include "weather/weather_model.h"

#include <memory>

class QLabel;

namespace tamsel {

class CityDetailCard;
class IconButton;
class Tappable;
class WeatherLegend;
class WeatherMapView;

class WeatherMapScreen : public AnimatedGlowBackground {
    Q_OBJECT
public:
    explicit WeatherMapScreen(std::shared_ptr<WeatherService> service, QWidget *parent = nullptr);

    WeatherMapModel *model() const { return _model; }
    WeatherMapView *map() const { return _map; }
    IconButton *refreshButton() const { return _refresh; }
    // "Bundesland … öffnen": shown while a city is selected, opens the state it lies in.
    Tappable *openStateButton() const { return _openState; }
    QWidget *loadingView() const { return _loadingView; }
    CityDetailCard *detailCard() const { return _card; }

    // Opens the screen of the state at this index of bundeslaender().
    void openState(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    std::shared_ptr<WeatherService> _service;
    WeatherMapModel *_model;
    IconButton *_refresh;
    Tappable *_openState;
    QWidget *_loadingView;
    QWidget *_mapBody;
    WeatherMapView *_map;
    WeatherLegend *_legend;
    CityDetailCard *_card;
};

}  // namespace tamsel
