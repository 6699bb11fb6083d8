#pragma once
// The geometry the two weather maps share: sizing the map frame, projecting positions into the
// drawing area and back, testing a position against an outline, the dot pattern of an outline,
// what a tap on the map hits, where the tooltip goes, and the colour of a temperature.
//
// The Germany map and a state's map differ only in their variant (MapVariant): box, frame aspect,
// inset, dot grid and hit radius. Coordinates: the frame's origin is its top-left corner; the
// drawing area is the frame less the inset on every side, with its own origin at its top-left
// corner, x to the right and y down.
//
// Threading: any thread; pure functions over constant data.

#include "weather/city_weather.h"
#include "weather/germany_states.h"

#include <QImage>
#include <QPointF>
#include <QRgb>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tamsel {

struct MapVariant {
    GeoBox box;
    double aspect = 1;  // frame width / height
    double inset = 0;   // of the drawing area, on every side
    double firstDot = 0;
    double dotStep = 1;
    double dotRadius = 1;
    double dotAlpha = 0;  // white at this alpha
    double hitRadius = 0;
    const std::vector<GeoPoint> *ring = nullptr;  // the dot pattern's outline
    bool opensStates = false;                     // a tap off the cities opens the state under it
};

// The Germany map: Germany's box, aspect 0.74, inset 24, dots from 4 px every 8 px (1.4 px, white
// at 0.16), hit radius 28, the coarse Germany outline.
MapVariant germanyVariant();
// A state's map: its box, aspect from the box at its mid-latitude, inset 20, dots from 3.5 px every
// 7 px (1.3 px, white at 0.18), hit radius 30, the state's outline.
MapVariant stateVariant(const BundeslandInfo &state);

// The frame for an available width and height: as wide as possible at the aspect, no higher than
// the height.
QSizeF frameSize(double aspect, double availableWidth, double availableHeight);
// The drawing area of a frame: the frame less the inset on every side.
inline QSizeF drawingArea(const QSizeF &frame, double inset) {
    return {frame.width() - 2 * inset, frame.height() - 2 * inset};
}
// Whether a point of the frame lies in its drawing area: left and top edges in, right and bottom out.
bool inDrawingArea(const QPointF &framePoint, double inset, const QSizeF &area);

// The linear mapping of the box onto a w x h drawing area and back; positions outside the box give
// points outside the area.
QPointF latLonToXY(const GeoBox &box, double lat, double lon, double w, double h);
GeoPoint xyToLatLon(const GeoBox &box, const QPointF &point, double w, double h);

// Even-odd test of (lat, lon) against a ring of (lat, lon) points, with strict comparisons: a
// position on a vertex's latitude counts as below it, one on an edge's crossing longitude does not
// cross it, and a NaN never crosses anything.
bool pointInPolygon(const std::vector<GeoPoint> &ring, double lat, double lon);

// The grid positions of the variant's dot pattern that lie inside its ring, for a w x h area.
std::vector<QPointF> dotPositions(const MapVariant &variant, double w, double h);
// The dot pattern drawn into a transparent image of the area's size at the device pixel ratio.
QImage renderDotPattern(const MapVariant &variant, const QSizeF &area, qreal devicePixelRatio);

// What a tap on the drawing area hits.
struct TapResult {
    enum Kind { selectCity, openState, clearSelection };
    Kind kind = clearSelection;
    int index = -1;  // into the cities for selectCity, into bundeslaender() for openState
    bool operator==(const TapResult &) const = default;
};
// The state of bundeslaender() that a position lies in, or -1. The rings have no holes, so a state
// enclosed by another (Berlin, Bremen) lies inside the ring around it as well; of the rings that
// hold the position, the smallest wins.
int stateAt(double lat, double lon);

// How near a city's dot a tap on the Germany map must land to select it, where the tap lies in the
// state at index state (or -1) of bundeslaender(): the hit radius, but at most a quarter of the
// state's smaller side on a w x h area, so that a dot does not cover a small state (Hamburg,
// Bremen, Berlin, Saarland) or, on a small map, most of a larger one. A state map uses its hit
// radius throughout.
double cityHitRadius(const MapVariant &variant, int state, double w, double h);

// The nearest city with a temperature closer than cityHitRadius (the earlier on a tie); else, on a
// map that opens states, the state under the tap (stateAt); else nothing.
TapResult tapTarget(const MapVariant &variant, const std::vector<CityWeather> &cities, const QPointF &point, double w,
                    double h);

// The city with a temperature whose dot is nearest in the given direction (a unit step such as
// (1, 0) for right) from the dot at index from, within 60 degrees of it; from < 0 picks the city
// nearest the area's centre. None when there is none.
std::optional<int> cityInDirection(const MapVariant &variant, const std::vector<CityWeather> &cities, int from,
                                   const QPointF &direction, double w, double h);

// Top-left corner, in frame coordinates, of the tooltip of a city whose dot is at framePoint
// (projected point plus the inset), for a drawing area w wide. The Germany map's tooltip is
// 160 px wide and 130 px high above the dot, the state map's 150 px wide and 44 px high.
QPointF germanyTooltipPosition(const QPointF &framePoint, double w);
QPointF stateTooltipPosition(const QPointF &framePoint, double w);
// The top-left corner of a card of size card placed at corner beside a dot at dot, moved so that it
// lies whole inside bounds: a card that reaches past the bottom goes above the dot (gap away) when
// it fits there, and what still reaches out is pushed in (all in one coordinate system).
QPointF keepCardInside(const QPointF &corner, const QSizeF &card, const QPointF &dot, const QRectF &bounds, double gap);

// The colour of a temperature: the server's colour text when it parses ("#RRGGBB" opaque,
// "#AARRGGBB" with its alpha), else grey without a temperature, else the nine-step scale.
QRgb tempColor(std::optional<int> temp, const std::optional<QString> &colorText = std::nullopt);

// A temperature as the app writes it: "3°C", "-2°C".
QString temperatureText(int temp);

}  // namespace tamsel
