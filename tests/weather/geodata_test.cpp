// The compiled-in geography: the states' names and rings, borders that neighbours share exactly,
// boxes around their rings, the cities, and the coarse Germany ring.
#include "weather/germany_states.h"
#include "weather/map_geometry.h"

#include "test_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tamsel {
namespace {

// Twice the signed area of a closed ring with longitude as x and latitude as y: negative when the
// ring runs clockwise.
double signedArea2(const std::vector<GeoPoint> &ring) {
    double s = 0;
    for (std::size_t i = 1; i < ring.size(); ++i) s += ring[i - 1].lon * ring[i].lat - ring[i].lon * ring[i - 1].lat;
    return s;
}

void expectClosedClockwise(const std::vector<GeoPoint> &ring) {
    ASSERT_GE(ring.size(), 4u);
    EXPECT_EQ(ring.front(), ring.back());
    EXPECT_LT(signedArea2(ring), 0);
    for (std::size_t i = 1; i < ring.size(); ++i) EXPECT_FALSE(ring[i] == ring[i - 1]) << "repeated point " << i;
}

TEST(Geodata, SixteenStatesInOrderWithClosedClockwiseRingsNearTheirPointCounts) {
    struct Expected {
        const char *name;
        int points;
    };
    const Expected expected[] = {
        {"Schleswig-Holstein", 86},
        {"Hamburg", 21},
        {"Mecklenburg-Vorpommern", 84},
        {"Niedersachsen", 84},
        {"Bremen", 18},
        {"Brandenburg", 87},
        {"Berlin", 26},
        {"Nordrhein-Westfalen", 71},
        {"Sachsen-Anhalt", 79},
        {"Thüringen", 80},
        {"Sachsen", 69},
        {"Hessen", 71},
        {"Rheinland-Pfalz", 73},
        {"Saarland", 32},
        {"Baden-Württemberg", 76},
        {"Bayern", 89},
    };
    const auto &states = bundeslaender();
    ASSERT_EQ(states.size(), 16u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const BundeslandInfo &s = states[i];
        SCOPED_TRACE(s.name.toStdString());
        EXPECT_EQ(s.name, QString::fromUtf8(expected[i].name));
        expectClosedClockwise(s.outline);
        const int count = static_cast<int>(s.outline.size());
        EXPECT_GE(count, 18);
        EXPECT_LE(count, 89);
        EXPECT_NEAR(count, expected[i].points, 4);
        total += s.outline.size();
        for (const GeoPoint &p : s.outline) {
            // Three decimals.
            EXPECT_DOUBLE_EQ(std::round(p.lat * 1000) / 1000, p.lat);
            EXPECT_DOUBLE_EQ(std::round(p.lon * 1000) / 1000, p.lon);
        }
    }
    EXPECT_NEAR(static_cast<double>(total), 1046, 15);
}

// Distance in degrees from p to the segment a-b (flat; enough at these scales).
double distanceToSegment(const GeoPoint &p, const GeoPoint &a, const GeoPoint &b) {
    const double dx = b.lon - a.lon, dy = b.lat - a.lat;
    const double len2 = dx * dx + dy * dy;
    double t = len2 == 0 ? 0 : ((p.lon - a.lon) * dx + (p.lat - a.lat) * dy) / len2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.lon - (a.lon + t * dx), p.lat - (a.lat + t * dy));
}

// Borders simplified once are identical on both sides: no vertex of one ring lies on or near
// another ring's edge without being a vertex of that ring too. A border simplified twice, once per
// side, leaves vertices of one side strewn along the other's edges (a gap or an overlap).
TEST(Geodata, NeighboursShareTheirBordersExactly) {
    const auto &states = bundeslaender();
    int sharedPairs = 0;
    for (const BundeslandInfo &a : states) {
        for (const BundeslandInfo &b : states) {
            if (&a == &b) continue;
            const std::set<std::pair<double, double>> bVertices = [&] {
                std::set<std::pair<double, double>> v;
                for (const GeoPoint &p : b.outline) v.insert({p.lat, p.lon});
                return v;
            }();
            bool shares = false;
            for (std::size_t i = 0; i + 1 < a.outline.size(); ++i) {
                const GeoPoint &p = a.outline[i];
                if (bVertices.count({p.lat, p.lon})) {
                    shares = true;
                    continue;
                }
                for (std::size_t j = 0; j + 1 < b.outline.size(); ++j) {
                    const double d = distanceToSegment(p, b.outline[j], b.outline[j + 1]);
                    EXPECT_GT(d, 0.002) << a.name.toStdString() << " point " << i << " lies by the border of "
                                        << b.name.toStdString() << " without being on it";
                }
            }
            if (shares && &a < &b) ++sharedPairs;
        }
    }
    // 29 neighbour pairs, less Berlin and Bremen, which lie inside the rings of their neighbours.
    EXPECT_EQ(sharedPairs, 27);
}

TEST(Geodata, EachBoxHoldsItsRingWithAMargin) {
    for (const BundeslandInfo &s : bundeslaender()) {
        SCOPED_TRACE(s.name.toStdString());
        double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
        for (const GeoPoint &p : s.outline) {
            minLat = std::min(minLat, p.lat), maxLat = std::max(maxLat, p.lat);
            minLon = std::min(minLon, p.lon), maxLon = std::max(maxLon, p.lon);
        }
        const double latMargin = 0.08 * (maxLat - minLat), lonMargin = 0.08 * (maxLon - minLon);
        EXPECT_NEAR(s.minLat, minLat - latMargin, 0.011);
        EXPECT_NEAR(s.maxLat, maxLat + latMargin, 0.011);
        EXPECT_NEAR(s.minLon, minLon - lonMargin, 0.011);
        EXPECT_NEAR(s.maxLon, maxLon + lonMargin, 0.011);
        EXPECT_LT(s.minLat, minLat);
        EXPECT_GT(s.maxLat, maxLat);
        EXPECT_LT(s.minLon, minLon);
        EXPECT_GT(s.maxLon, maxLon);
    }
}

TEST(Geodata, BerlinAndBremenLieInsideTheirOwnRingsAndTheSurroundingOnes) {
    const auto &states = bundeslaender();
    auto ring = [&](const char *name) -> const std::vector<GeoPoint> & {
        for (const auto &s : states) {
            if (s.name == QString::fromUtf8(name)) return s.outline;
        }
        ADD_FAILURE() << name;
        return states.front().outline;
    };
    EXPECT_TRUE(pointInPolygon(ring("Berlin"), 52.52, 13.405));
    EXPECT_TRUE(pointInPolygon(ring("Brandenburg"), 52.52, 13.405));
    EXPECT_TRUE(pointInPolygon(ring("Bremen"), 53.08, 8.80));
    EXPECT_TRUE(pointInPolygon(ring("Niedersachsen"), 53.08, 8.80));
}

TEST(Geodata, EveryStateHasItsCities) {
    const auto &table = stateCities();
    ASSERT_EQ(table.size(), 16u);
    std::size_t total = 0;
    for (const BundeslandInfo &s : bundeslaender()) {
        SCOPED_TRACE(s.name.toStdString());
        ASSERT_EQ(table.count(s.name), 1u);
        EXPECT_FALSE(citiesOf(s.name).empty());
        total += citiesOf(s.name).size();
    }
    EXPECT_EQ(total, 88u);
    EXPECT_EQ(citiesOf(QStringLiteral("Nordrhein-Westfalen")).size(), 10u);
    EXPECT_EQ(citiesOf(QStringLiteral("Bayern")).size(), 10u);
    ASSERT_EQ(citiesOf(QStringLiteral("Bremen")).size(), 2u);
    EXPECT_EQ(citiesOf(QStringLiteral("Bremen"))[1].name, QStringLiteral("Bremerhaven"));
    EXPECT_TRUE(citiesOf(QStringLiteral("Österreich")).empty());
}

TEST(Geodata, TheGermanyRingStartsInTheNorthAndHoldsTheCapital) {
    const auto &ring = germanyOutline();
    expectClosedClockwise(ring);
    EXPECT_NEAR(static_cast<double>(ring.size()), 129, 3);
    for (const GeoPoint &p : ring) EXPECT_LE(p.lat, ring.front().lat);
    EXPECT_NEAR(ring.front().lon, 8.41, 0.05);
    EXPECT_TRUE(pointInPolygon(ring, 52.52, 13.405));
    EXPECT_FALSE(pointInPolygon(ring, 54.5, 7.0));  // North Sea
}

}  // namespace
}  // namespace tamsel
