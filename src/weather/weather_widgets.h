#pragma once
// The painted parts of the two weather screens: the map (frame, dot pattern, state borders, city
// dots, tooltip), the detail card of the selected city, and the legend.
//
// WeatherMapView shows a WeatherMapModel (its cities and selected city) and passes the listener's
// picks to it. A tap on a dot toggles its city, a tap on the tooltip clears the selection, a tap
// elsewhere in the drawing area goes through tapTarget(): it selects a city, clears, or (on the
// Germany map) asks to open a state.
//
// Keyboard: the map takes focus by Tab and draws the focus ring around its frame; the arrow keys
// move the selection to the nearest city with a temperature in that direction; Enter asks to open
// the state under the selected city (Germany map only); Escape clears the selection.
// Assistive technology: each city dot is a toggle button named "Kiel, 3°C", checked while
// selected; the map is named after what it shows and describes the selection.
//
// Threading: UI thread only.

#include "weather/city_weather.h"
#include "weather/map_geometry.h"
#include "weather/weather_model.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tamsel {

class Tappable;

class WeatherMapView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { germany, state };
    // The Germany map, or the map of the model's state; the model outlives the view.
    explicit WeatherMapView(WeatherMapModel &model, QWidget *parent = nullptr);

    // The map's accessible name ("Wetterkarte Deutschland", "Wetterkarte Bayern").
    void setMapName(const QString &name);
    WeatherMapModel &model() const { return _model; }
    // Asked to open the state at this index of bundeslaender() (Germany map only).
    void setOnOpenState(std::function<void(int)> fn) { _onOpenState = std::move(fn); }

    // The frame in widget coordinates, and its drawing area's size.
    QRectF frameRect() const;
    QSizeF areaSize() const;
    // Where a city's dot sits, in widget coordinates.
    QPointF dotCentre(const CityWeather &city) const;
    // The dot widgets in list order of the cities with a temperature, and the tooltip (none
    // without a selection).
    std::vector<Tappable *> dots() const;
    Tappable *tooltip() const { return _tooltip; }
    // A tap at a point of the widget outside the dots and the tooltip.
    void tapAt(const QPointF &point);
    // How many times the layers that depend only on the size were drawn (the cache's misses).
    int backgroundRenders() const { return _backgroundRenders; }
    // Forgets those layers, so the next paint draws them again (for measuring what the cache saves).
    void dropCachedLayers() { _background = QImage(); }

    QSize sizeHint() const override { return {400, 500}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showCities();
    void showSelection();
    void rebuildDots();
    void placeChildren();
    void updateAccessibility();
    void renderBackground(const QSizeF &area, qreal dpr);

    WeatherMapModel &_model;
    Kind _kind;
    MapVariant _variant;
    QString _mapName;
    std::function<void(int)> _onOpenState;
    std::vector<QPointer<Tappable>> _dots;
    std::vector<int> _dotCity;  // the city index of each dot
    Tappable *_tooltip;
    QImage _background;
    QSizeF _backgroundArea;
    qreal _backgroundDpr = 0;
    int _backgroundRenders = 0;
};

// The detail card of a city: name and temperature, the description, and (withChips) the chips of
// felt temperature, humidity and wind. It is as high as its content for its width.
class CityDetailCard : public QWidget {
    Q_OBJECT
public:
    CityDetailCard(bool withChips, QWidget *parent = nullptr);
    void setCity(const CityWeather &city);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Chip {
        char16_t icon;
        QString text;
    };
    std::vector<Chip> chips() const;
    bool _withChips;
    CityWeather _city;
};

// The fixed legend of the colour scale, centred and wrapping onto further lines when narrow.
class WeatherLegend : public QWidget {
    Q_OBJECT
public:
    explicit WeatherLegend(QWidget *parent = nullptr);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 300)}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The items' rectangles for a width, line by line, centred.
    std::vector<QRectF> layoutItems(qreal width) const;
};

// The accessible name of a city dot: "Kiel, 3°C".
QString cityAccessibleName(const CityWeather &city);

}  // namespace tamsel
