#pragma once
// The compiled-in geography of the weather map: the sixteen states with their outlines and
// projection boxes, the cities of each state, Germany's bounding box and a coarse outline of
// Germany. All of it is constant, built on first use and shared read-only for the life of the
// process.
//
// Points are (latitude, longitude) in decimal degrees. Every outline is one closed ring (the first
// point repeated at the end), clockwise with longitude to the right and latitude up, without holes
// or islands: the rings of Niedersachsen and Brandenburg also cover Bremen and Berlin.
//
// The outlines are generated (germany_outlines.cpp, by scripts/geodata/build_outlines.py); the
// cities and the Germany box are written here.
//
// Threading: any thread after first use; first use on the UI thread.

#include <QString>

#include <map>
#include <vector>

namespace tamsel {

struct GeoPoint {
    double lat = 0;
    double lon = 0;
    bool operator==(const GeoPoint &) const = default;
};

// A projection box in degrees.
struct GeoBox {
    double minLat = 0;
    double maxLat = 0;
    double minLon = 0;
    double maxLon = 0;
};

struct BundeslandInfo {
    QString name;  // German name; key of stateCities() and title of the state's screen
    std::vector<GeoPoint> outline;
    double minLat = 0;
    double maxLat = 0;
    double minLon = 0;
    double maxLon = 0;

    GeoBox box() const { return {minLat, maxLat, minLon, maxLon}; }
};

// A city of a state's detail map; its name is what the weather request sends.
struct StateCity {
    QString name;
    double lat = 0;
    double lon = 0;
};

// The sixteen states, from Schleswig-Holstein to Bayern.
const std::vector<BundeslandInfo> &bundeslaender();
// Each state's name to its cities, in the order of their dots and requests.
const std::map<QString, std::vector<StateCity>> &stateCities();
// The cities of the state called name; empty for a name that is not there.
const std::vector<StateCity> &citiesOf(const QString &stateName);

// Germany's bounding box: the projection of every position on the Germany map.
inline constexpr GeoBox kGermanyBox{47.2701, 55.0586, 5.8663, 15.0419};
// The coarse outline of Germany (two decimals, starting at the northernmost point); only decides
// where the Germany map's dot pattern is drawn.
const std::vector<GeoPoint> &germanyOutline();

// The attribution that the boundary data's licence requires wherever the outlines are shown.
inline constexpr const char *kGeodataAttribution =
    "Verwaltungsgrenzen: © GeoBasis-DE / BKG (2024), VG2500 (Stand 31.12.2023), "
    "Datenlizenz Deutschland – Namensnennung – Version 2.0 (https://www.govdata.de/dl-de/by-2-0); "
    "Daten verändert (vereinfacht).";

}  // namespace tamsel
