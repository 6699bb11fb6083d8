// The map geometry from worked values: frames, projection, the even-odd test, what a tap hits,
// where the tooltip goes and the temperature colours.
#include "weather/map_geometry.h"

#include "test_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tamsel {
namespace {

// Looks a state up by its exact name, umlauts included, since the literal is decoded as UTF-8. The
// result refers to the element in the shared table, not to a copy, and stateIndex depends on that.
const BundeslandInfo &state(const char *name) {
    for (const auto &s : bundeslaender()) {
        if (s.name == QString::fromUtf8(name)) return s;
    }
    // A misspelt name throws, so the test stops here instead of carrying on with some other
    // state's box or index.
    throw std::runtime_error(name);
}

// Subtracting the start of the table from the element's address gives its index. This holds only
// while state() returns a reference into the same contiguous storage that bundeslaender() hands
// out on each call.
int stateIndex(const char *name) { return static_cast<int>(&state(name) - bundeslaender().data()); }

// The frame takes the full width or the full height, whichever limit is reached first, and the
// other side follows from the aspect (width divided by height).
TEST(MapGeometry, FrameSizesForBothVariants) {
    struct Case {
        const char *why;
        double aspect, width, height;
        double expectedWidth, expectedHeight, tolerance;
    };
    // 740 wide and 1000 high means an aspect of 0.74, so a height of 740 gives 740 x 0.74 = 547.6.
    // The states' aspects are only roughly known here, hence the wide tolerances: 600 x 0.69 = 414
    // against 415, and 800 / 1.64 = 488.
    const Case cases[] = {
        {"Germany, tall space: full width", germanyVariant().aspect, 740, 2000, 740, 1000, 1e-9},
        {"Germany, wide space: full height", germanyVariant().aspect, 1000, 740, 547.6, 740, 1e-9},
        {"Hessen, aspect about 0.69", stateVariant(state("Hessen")).aspect, 800, 600, 415, 600, 5},
        {"Mecklenburg-Vorpommern, aspect about 1.64", stateVariant(state("Mecklenburg-Vorpommern")).aspect, 800, 600,
         800, 488, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QSizeF frame = frameSize(c.aspect, c.width, c.height);
        EXPECT_NEAR(frame.width(), c.expectedWidth, c.tolerance);
        EXPECT_NEAR(frame.height(), c.expectedHeight, c.tolerance);
    }
    // The inset takes 48 off both the width and the height. Qt compares QSizeF and QPointF
    // approximately, so EXPECT_EQ tolerates rounding noise here and in the tests below.
    EXPECT_EQ(drawingArea(QSizeF(740, 1000), germanyVariant().inset), QSizeF(692, 952));
}

TEST(MapGeometry, TheBoxCornersMapToTheAreaCornersAndBack) {
    for (const MapVariant &v : {germanyVariant(), stateVariant(state("Bayern"))}) {
        const GeoBox b = v.box;
        // Pixel y grows downwards while latitude grows northwards, so the origin is the corner
        // with the largest latitude and the smallest longitude.
        EXPECT_EQ(latLonToXY(b, b.maxLat, b.minLon, 500, 676), QPointF(0, 0));
        const QPointF far = latLonToXY(b, b.minLat, b.maxLon, 500, 676);
        EXPECT_NEAR(far.x(), 500, 1e-9);
        EXPECT_NEAR(far.y(), 676, 1e-9);
        // The way back needs the same box, width and height as the way there; any other size would
        // give a different position.
        const GeoPoint back = xyToLatLon(b, latLonToXY(b, 50.1, 10.2, 500, 676), 500, 676);
        EXPECT_NEAR(back.lat, 50.1, 1e-9);
        EXPECT_NEAR(back.lon, 10.2, 1e-9);
        // Outside the box is outside the area, not clamped.
        EXPECT_LT(latLonToXY(b, b.maxLat + 1, b.minLon - 1, 500, 676).x(), 0);
    }
}

// Fixes the half-open rule for edges: the left and bottom edges belong to the square, the right
// and top ones do not. A point on an edge between two adjoining squares therefore counts for
// exactly one of them.
TEST(MapGeometry, PointInPolygonOnTheUnitSquare) {
    const std::vector<GeoPoint> square{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // Ordered comparisons with NaN are false, so a NaN coordinate must come out as outside rather
    // than as a chance hit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *why;
        double lat, lon;
        bool inside;
    };
    const Case cases[] = {
        {"centre", 0.5, 0.5, true},
        {"east of it", 0.5, 1.5, false},
        {"on the left edge", 0.5, 0, true},
        {"on the right edge", 0.5, 1, false},
        {"on the bottom vertex latitude counts as above it", 0, 0.5, true},
        {"on the top edge", 1, 0.5, false},
        {"NaN latitude", nan, 0.5, false},
        {"NaN longitude", 0.5, nan, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pointInPolygon(square, c.lat, c.lon), c.inside);
    }
    // An empty ring has no edges to cross and no last point to start from, so the answer must come
    // without reading an element.
    EXPECT_FALSE(pointInPolygon({}, 0.5, 0.5));
}

// Fills in the position, name and temperature; whatever else CityWeather holds keeps its default.
// Passing std::nullopt makes a city that taps and arrow keys pass over.
CityWeather city(const char *name, double lat, double lon, std::optional<int> temp) {
    CityWeather c;
    c.name = QString::fromUtf8(name);
    c.lat = lat;
    c.lon = lon;
    c.temp = temp;
    return c;
}

TEST(MapGeometry, ATapSelectsTheNearestCityStrictlyWithinTheHitRadius) {
    const MapVariant germany = germanyVariant();
    const double w = 500, h = 676;
    // Frankfurt, inside Hessen, so a miss opens Hessen.
    const std::vector<CityWeather> cities{city("Ohne", 50.11, 8.68, std::nullopt), city("Frankfurt", 50.11, 8.68, 14),
                                          city("Zwilling", 50.11, 8.68, 9)};
    const QPointF at = latLonToXY(germany.box, 50.11, 8.68, w, h);
    struct Case {
        const char *why;
        QPointF offset;
        TapResult expected;
    };
    // Index 0 has no temperature and is skipped. Indices 1 and 2 are both 0 px away, and the tie
    // goes to the earlier one, so replacing the best city on an equal distance would break the
    // first case. The limit itself is a miss: 27.9 is below 28, but 28 is not.
    const Case cases[] = {
        {"on the dot: the first city with a temperature, the earlier of two at the same place",
         {0, 0},
         {TapResult::selectCity, 1}},
        {"27.9 px away", {27.9, 0}, {TapResult::selectCity, 1}},
        {"exactly 28 px away: missed, the state under the tap opens",
         {0, 28},
         {TapResult::openState, stateIndex("Hessen")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The offset is added after projecting, so it is in pixels and does not depend on the
        // scale of the map.
        EXPECT_EQ(tapTarget(germany, cities, at + c.offset, w, h), c.expected);
    }
    // A city without a temperature is never hit.
    EXPECT_EQ(tapTarget(germany, {cities[0]}, at, w, h).kind, TapResult::openState);
}

// No cities are passed, so the state lookup alone decides. The rings have no holes for enclosed
// states, which makes the order in which states are tested matter for Bremen and Berlin.
TEST(MapGeometry, ATapOffTheCitiesOpensTheStateUnderItOrClears) {
    const MapVariant germany = germanyVariant();
    const double w = 500, h = 676;
    struct Case {
        const char *why;
        double lat, lon;
        TapResult expected;
    };
    const Case cases[] = {
        {"Bremen opens Bremen, although Niedersachsen's ring covers it",
         53.08,
         8.80,
         {TapResult::openState, stateIndex("Bremen")}},
        {"Berlin opens Berlin, although Brandenburg's ring covers it",
         52.52,
         13.405,
         {TapResult::openState, stateIndex("Berlin")}},
        {"Munich opens Bayern", 48.14, 11.58, {TapResult::openState, stateIndex("Bayern")}},
        {"the North Sea clears", 54.6, 7.2, {TapResult::clearSelection, -1}},
        {"Poland clears", 52.0, 15.0, {TapResult::clearSelection, -1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The position is projected to a pixel first, so each case also relies on tapTarget
        // turning that pixel back into the same latitude and longitude.
        EXPECT_EQ(tapTarget(germany, {}, latLonToXY(germany.box, c.lat, c.lon, w, h), w, h), c.expected);
    }
}

// The cities of the Germany map as the server sends them.
std::vector<CityWeather> germanyMapCities() {
    struct Place {
        const char *name;
        double lat, lon;
    };
    // The order counts: a test below expects Berlin at index 6, so a place inserted before it
    // shifts that number.
    const Place places[] = {
        {"Kiel", 54.32, 10.14},       {"Hamburg", 53.55, 9.99},   {"Schwerin", 53.63, 11.41},
        {"Rostock", 54.09, 12.10},    {"Bremen", 53.08, 8.80},    {"Hannover", 52.37, 9.73},
        {"Berlin", 52.52, 13.41},     {"Potsdam", 52.40, 13.07},  {"Magdeburg", 52.13, 11.64},
        {"Düsseldorf", 51.23, 6.78},  {"Köln", 50.94, 6.96},      {"Dortmund", 51.51, 7.47},
        {"Erfurt", 50.98, 11.03},     {"Dresden", 51.05, 13.74},  {"Leipzig", 51.34, 12.37},
        {"Wiesbaden", 50.08, 8.24},   {"Frankfurt", 50.11, 8.68}, {"Mainz", 49.99, 8.27},
        {"Saarbrücken", 49.23, 7.00}, {"Stuttgart", 48.78, 9.18}, {"Freiburg", 47.99, 7.85},
        {"München", 48.14, 11.58},    {"Nürnberg", 49.45, 11.08},
    };
    std::vector<CityWeather> out;
    // Every city gets a temperature so that every dot can catch a tap; without one it could not
    // get in the way of the state under it.
    for (const Place &p : places) out.push_back(city(p.name, p.lat, p.lon, 10));
    return out;
}

// One tap point per state, off the city dots: each opens its state on the Germany map at the sizes
// it is drawn at (a window of 1280 x 720 with and without a selected city, and a large one), with
// all of the Germany map's cities shown. The enclosed states are tested before the ones around
// them, and a city's dot does not cover a state that is small on the map.
TEST(MapGeometry, EveryStateOpensFromATapOnTheGermanyMap) {
    struct Case {
        const char *state;
        double lat, lon;
    };
    const Case cases[] = {
        {"Schleswig-Holstein", 53.99, 9.47},
        {"Hamburg", 53.46, 10.18},
        {"Mecklenburg-Vorpommern", 53.71, 12.48},
        {"Niedersachsen", 52.89, 10.65},
        {"Bremen", 53.17, 8.62},
        {"Brandenburg", 53.10, 13.08},
        {"Berlin", 52.55, 13.18},
        {"Nordrhein-Westfalen", 50.97, 8.04},
        {"Sachsen-Anhalt", 51.63, 11.69},
        {"Thüringen", 50.54, 11.21},
        {"Sachsen", 50.82, 13.04},
        {"Hessen", 50.57, 9.05},
        {"Rheinland-Pfalz", 49.97, 7.48},
        {"Saarland", 49.54, 6.97},
        {"Baden-Württemberg", 48.25, 9.17},
        {"Bayern", 48.69, 10.55},
    };
    // Stops a state added to the table from going untested.
    ASSERT_EQ(std::size(cases), bundeslaender().size());
    const MapVariant germany = germanyVariant();
    const std::vector<CityWeather> cities = germanyMapCities();
    // The smallest area is the hardest. A radius of 28 px spans about 16 % of a width of 176 but
    // under 6 % of a width of 500, so an unreduced radius would swallow the small states.
    for (const QSizeF area : {QSizeF(176, 254), QSizeF(266, 376), QSizeF(500, 676)}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.state) + " at " + std::to_string(static_cast<int>(area.width())));
            const QPointF at = latLonToXY(germany.box, c.lat, c.lon, area.width(), area.height());
            EXPECT_EQ(tapTarget(germany, cities, at, area.width(), area.height()),
                      (TapResult{TapResult::openState, stateIndex(c.state)}));
        }
    }
    // Inside a city state a tap near its dot still selects the city; beside a large state's city the
    // full hit radius holds.
    const QSizeF area(266, 376);
    // The tap lies (2, 1) from the dot, about 2.2 px away, which is well within even the reduced
    // radius for Berlin.
    const QPointF berlin = latLonToXY(germany.box, 52.52, 13.41, area.width(), area.height());
    EXPECT_EQ(tapTarget(germany, cities, berlin + QPointF(2, 1), area.width(), area.height()),
              (TapResult{TapResult::selectCity, 6}));
    // The radius depends on the state's size on the map: Berlin's shrinks below 7 px, while Bayern
    // keeps the full 28, as does -1, the index for no state.
    EXPECT_LT(cityHitRadius(germany, stateIndex("Berlin"), area.width(), area.height()), 7);
    EXPECT_EQ(cityHitRadius(germany, stateIndex("Bayern"), area.width(), area.height()), 28);
    EXPECT_EQ(cityHitRadius(germany, -1, area.width(), area.height()), 28);
}

// Checks stateAt directly, without pixels or cities. Potsdam guards the other side of the
// innermost rule: a place close to Berlin but outside its ring must still give Brandenburg.
TEST(MapGeometry, APositionLiesInTheInnermostStateThatHoldsIt) {
    struct Case {
        const char *why;
        double lat, lon;
        int expected;
    };
    const Case cases[] = {
        {"Bremen city", 53.08, 8.80, stateIndex("Bremen")},     {"Berlin city", 52.52, 13.41, stateIndex("Berlin")},
        {"Hamburg city", 53.55, 9.99, stateIndex("Hamburg")},   {"Potsdam", 52.40, 13.07, stateIndex("Brandenburg")},
        {"Hannover", 52.37, 9.73, stateIndex("Niedersachsen")}, {"the North Sea", 54.6, 7.2, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(stateAt(c.lat, c.lon), c.expected);
    }
}

// A state map uses a radius of 30 px, again exclusive: 29.9 hits and 30 misses. A miss yields the
// default result even where the tap is still inside Bayern, because here no other state is opened.
TEST(MapGeometry, OnAStateMapATapHitsWithinThirtyPixelsOrClears) {
    const MapVariant bavaria = stateVariant(state("Bayern"));
    const double w = 400, h = 380;
    const std::vector<CityWeather> cities{city("München", 48.14, 11.58, 3)};
    const QPointF at = latLonToXY(bavaria.box, 48.14, 11.58, w, h);
    EXPECT_EQ(tapTarget(bavaria, cities, at + QPointF(0, 29.9), w, h), (TapResult{TapResult::selectCity, 0}));
    EXPECT_EQ(tapTarget(bavaria, cities, at + QPointF(30, 0), w, h), TapResult{});
    EXPECT_EQ(tapTarget(bavaria, cities, {5, 5}, w, h), TapResult{});
}

// Directions are screen vectors, so {0, -1} points north. "Ohne" lies closer to the east of Kassel
// than Erfurt does, but has no temperature, so it must not be chosen.
TEST(MapGeometry, ArrowKeysMoveToTheNearestCityInTheirDirection) {
    const MapVariant germany = germanyVariant();
    const std::vector<CityWeather> cities{city("Kassel", 51.31, 9.50, 5), city("Erfurt", 50.98, 11.03, 4),
                                          city("Hannover", 52.37, 9.73, 6), city("Ohne", 51.3, 10.2, std::nullopt),
                                          city("Würzburg", 49.79, 9.93, 7)};
    const double w = 500, h = 676;
    EXPECT_EQ(cityInDirection(germany, cities, 0, {1, 0}, w, h), 1);   // east of Kassel: Erfurt
    EXPECT_EQ(cityInDirection(germany, cities, 0, {0, -1}, w, h), 2);  // north: Hannover
    EXPECT_EQ(cityInDirection(germany, cities, 0, {0, 1}, w, h), 4);   // south: Würzburg
    // Every other city has a longitude above Kassel's 9.50, so nothing lies to the west and the
    // answer is empty instead of wrapping round to the far side.
    EXPECT_EQ(cityInDirection(germany, cities, 0, {-1, 0}, w, h), std::nullopt);
}

TEST(MapGeometry, TooltipPlacements) {
    struct Case {
        const char *why;
        bool germany;
        QPointF dot;  // frame coordinates
        double w;
        QPointF expected;
    };
    // Germany's tooltip is 160 wide: x = 200 - 80 = 120 and y = 300 - 140 = 160. With the dot at
    // 150 that leaves only 10 above, so it goes to 150 + 18 = 168. On the right, 452 + 48 - 24 -
    // 160 = 316. A state's is 150 wide and ends at 20 + 400 - 150 = 270. At a width of 100 that
    // limit would be -30, below the left limit of 20, and the left one must win; std::clamp does
    // not allow such crossed limits.
    const Case cases[] = {
        {"Germany: above and centred", true, {200, 300}, 452, {120, 160}},
        {"Germany: near the top goes below the dot", true, {200, 150}, 452, {120, 168}},
        {"Germany: near the left edge starts at 24", true, {60, 300}, 452, {24, 160}},
        {"Germany: past the right edge ends 24 before the frame's edge", true, {470, 300}, 452, {316, 160}},
        {"state: above and centred", false, {200, 300}, 400, {125, 246}},
        {"state: near the top goes below the dot", false, {200, 60}, 400, {125, 78}},
        {"state: clamped left", false, {50, 300}, 400, {20, 246}},
        {"state: clamped right", false, {410, 300}, 400, {270, 246}},
        {"state: narrower than the tooltip", false, {60, 300}, 100, {20, 246}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.germany ? germanyTooltipPosition(c.dot, c.w) : stateTooltipPosition(c.dot, c.w), c.expected);
    }

    // Kept whole inside a 300 x 400 map: a 160 x 170 card, 10 from its dot.
    struct Inside {
        const char *why;
        QPointF corner, dot, expected;
    };
    // From 300 the card would end at 470, past 400, so it moves above the dot: 282 - 10 - 170 =
    // 102. With the dot at 120 that would be -60, so the card rests on the bottom edge instead, at
    // 400 - 170 = 230. Sideways it is simply pushed back: 300 - 160 = 140.
    const Inside inside[] = {
        {"fits: stays", {20, 30}, {100, 200}, {20, 30}},
        {"past the bottom: above the dot", {60, 300}, {140, 282}, {60, 102}},
        {"past the bottom without room above: bottom-aligned", {60, 240}, {140, 120}, {60, 230}},
        {"past the right edge", {200, 30}, {260, 200}, {140, 30}},
        {"before the left and top edges", {-20, -10}, {10, 5}, {0, 0}},
    };
    for (const Inside &c : inside) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(keepCardInside(c.corner, QSizeF(160, 170), c.dot, QRectF(0, 0, 300, 400), 10), c.expected);
    }
}

TEST(MapGeometry, TemperatureColours) {
    struct Case {
        const char *why;
        std::optional<int> temp;
        // No text and an empty text are different inputs, but both fall back to the temperature
        // scale.
        std::optional<QString> colour;
        QRgb expected;
    };
    // The steps at -5, 0, 10, 25 and 30 belong to the colder colour. Six digits get an opaque
    // alpha, while eight are read with alpha first. A negated number keeps its low 32 bits: -1
    // gives all ones, and the lowest 64-bit number gives zero. Negating that one as a signed value
    // would overflow, so the arithmetic has to be unsigned.
    const Case cases[] = {
        {"-6", -6, {}, 0xFF3B82F6},
        {"-5", -5, {}, 0xFF3B82F6},
        {"-4", -4, {}, 0xFF60A5FA},
        {"0", 0, {}, 0xFF60A5FA},
        {"1", 1, {}, 0xFF38BDF8},
        {"10", 10, {}, 0xFF22D3EE},
        {"11", 11, {}, 0xFF34D399},
        {"20", 20, {}, 0xFFA3E635},
        {"25", 25, {}, 0xFFFACC15},
        {"26", 26, {}, 0xFFF97316},
        {"30", 30, {}, 0xFFF97316},
        {"31", 31, {}, 0xFFEF4444},
        {"no temperature", std::nullopt, {}, 0xFF9E9E9E},
        {"six digits win over the scale", 40, QStringLiteral("#112233"), 0xFF112233},
        {"six digits without a temperature", std::nullopt, QStringLiteral("#ABCDEF"), 0xFFABCDEF},
        {"eight digits keep their alpha", 5, QStringLiteral("#80112233"), 0x80112233},
        {"empty text: the scale", 12, QString(), 0xFF34D399},
        {"unparsable text: the scale", 12, QStringLiteral("#GGHHII"), 0xFF34D399},
        {"unparsable text, no temperature: grey", std::nullopt, QStringLiteral("blau"), 0xFF9E9E9E},
        {"the lowest 64-bit number negated wraps like any other", 5, QStringLiteral("-0x8000000000000000"), 0x00000000},
        {"a negated number is its two's complement", 5, QStringLiteral("-0x1"), 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(tempColor(c.temp, c.colour), c.expected);
    }
}

TEST(MapGeometry, TheDotPatternFillsTheRingOnly) {
    const MapVariant germany = germanyVariant();
    const auto dots = dotPositions(germany, 452, 611);
    // The loop below would pass without checking anything if there were no dots.
    ASSERT_FALSE(dots.empty());
    for (const QPointF &d : dots) {
        // Dots sit at 4, 12, 20 and so on. These are whole numbers that a double holds exactly, so
        // comparing the remainder with 0 needs no tolerance.
        EXPECT_EQ(std::fmod(d.x() - 4, 8), 0);
        EXPECT_EQ(std::fmod(d.y() - 4, 8), 0);
    }
    // Roughly the share of the box that Germany covers (about 55 %).
    const double grid = std::ceil((452 - 4) / 8.0) * std::ceil((611 - 4) / 8.0);
    // The full grid has 56 x 76 = 4256 places, so between 1916 and 2979 dots pass. Filling the
    // whole box would give a share near 1 and fail.
    EXPECT_GT(dots.size() / grid, 0.45);
    EXPECT_LT(dots.size() / grid, 0.7);
}

}  // namespace
}  // namespace tamsel
