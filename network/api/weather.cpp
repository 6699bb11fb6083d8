/*
 * Computes repeatable weather from a fixed city table, the calendar and hashed noise; nothing
 * changes once the static lists are built on first use. weatherAt turns the time into German
 * calendar fields and an hour index, adds up the temperature term by term, then draws cloud and
 * wind and derives the description, humidity and felt temperature from them. Both JSON bodies go
 * through weatherAt, so they agree for the same city and hour. City and state names also seed the
 * noise, and city names look up height and coast, so renaming one changes its weather.
 */
#include "weather.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tamsel::network {

namespace {

struct Row {
    const char *name;
    double lat;
    double lon;
};

struct StateRows {
    const char *state;
    std::vector<Row> cities;
};

// Source of allCities, which keeps the order given here. Names must be spelled as in elevationOf,
// isCoastal and germanyMapCities, which look them up by exact text.
const std::vector<StateRows> &table() {
    static const std::vector<StateRows> rows = {
        {"Schleswig-Holstein",
         {{"Kiel", 54.32, 10.14},
          {"Lübeck", 53.87, 10.68},
          {"Flensburg", 54.78, 9.44},
          {"Neumünster", 54.07, 9.98},
          {"Norderstedt", 53.69, 9.98},
          {"Husum", 54.48, 9.05}}},
        {"Hamburg",
         {{"Hamburg", 53.55, 9.99}, {"Harburg", 53.46, 9.98}, {"Bergedorf", 53.49, 10.21}, {"Wandsbek", 53.57, 10.10}}},
        {"Mecklenburg-Vorpommern",
         {{"Rostock", 54.09, 12.10},
          {"Schwerin", 53.63, 11.41},
          {"Neubrandenburg", 53.56, 13.26},
          {"Stralsund", 54.31, 13.08},
          {"Greifswald", 54.09, 13.39},
          {"Zingst", 54.44, 12.68}}},
        {"Niedersachsen",
         {{"Hannover", 52.37, 9.73},
          {"Braunschweig", 52.27, 10.52},
          {"Oldenburg", 53.14, 8.21},
          {"Osnabrück", 52.28, 8.05},
          {"Wolfsburg", 52.42, 10.79},
          {"Göttingen", 51.53, 9.94},
          {"Wilhelmshaven", 53.53, 8.11}}},
        {"Bremen", {{"Bremen", 53.08, 8.80}, {"Bremerhaven", 53.54, 8.58}}},
        {"Brandenburg",
         {{"Potsdam", 52.40, 13.07},
          {"Cottbus", 51.76, 14.33},
          {"Brandenburg an der Havel", 52.41, 12.56},
          {"Frankfurt (Oder)", 52.35, 14.55},
          {"Oranienburg", 52.75, 13.24}}},
        {"Berlin", {{"Berlin", 52.52, 13.41}, {"Spandau", 52.54, 13.20}, {"Köpenick", 52.44, 13.57}}},
        {"Nordrhein-Westfalen",
         {{"Köln", 50.94, 6.96},
          {"Düsseldorf", 51.23, 6.78},
          {"Dortmund", 51.51, 7.47},
          {"Essen", 51.46, 7.01},
          {"Bonn", 50.74, 7.10},
          {"Duisburg", 51.43, 6.76},
          {"Bochum", 51.48, 7.22},
          {"Bielefeld", 52.02, 8.53},
          {"Münster", 51.96, 7.63},
          {"Aachen", 50.78, 6.08}}},
        {"Sachsen-Anhalt", {{"Magdeburg", 52.13, 11.64}, {"Halle", 51.48, 11.97}, {"Dessau", 51.84, 12.24}}},
        {"Thüringen",
         {{"Erfurt", 50.98, 11.03},
          {"Jena", 50.93, 11.59},
          {"Gera", 50.88, 12.08},
          {"Weimar", 50.98, 11.33},
          {"Suhl", 50.61, 10.69}}},
        {"Sachsen",
         {{"Dresden", 51.05, 13.74},
          {"Leipzig", 51.34, 12.37},
          {"Chemnitz", 50.83, 12.92},
          {"Zwickau", 50.72, 12.49},
          {"Görlitz", 51.15, 14.99}}},
        {"Hessen",
         {{"Frankfurt", 50.11, 8.68},
          {"Wiesbaden", 50.08, 8.24},
          {"Kassel", 51.31, 9.50},
          {"Darmstadt", 49.87, 8.65},
          {"Offenbach", 50.10, 8.76},
          {"Gießen", 50.58, 8.68}}},
        {"Rheinland-Pfalz",
         {{"Mainz", 49.99, 8.27},
          {"Ludwigshafen", 49.48, 8.45},
          {"Koblenz", 50.35, 7.59},
          {"Trier", 49.75, 6.64},
          {"Kaiserslautern", 49.44, 7.77}}},
        {"Saarland",
         {{"Saarbrücken", 49.23, 7.00},
          {"Neunkirchen", 49.34, 7.18},
          {"Homburg", 49.32, 7.34},
          {"Völklingen", 49.25, 6.85}}},
        {"Baden-Württemberg",
         {{"Stuttgart", 48.78, 9.18},
          {"Freiburg", 47.99, 7.85},
          {"Karlsruhe", 49.01, 8.40},
          {"Mannheim", 49.49, 8.47},
          {"Heidelberg", 49.41, 8.71},
          {"Ulm", 48.40, 9.99},
          {"Heilbronn", 49.14, 9.22}}},
        {"Bayern",
         {{"München", 48.14, 11.58},
          {"Nürnberg", 49.45, 11.08},
          {"Oberstdorf", 47.41, 10.28},
          {"Augsburg", 48.37, 10.90},
          {"Würzburg", 49.79, 9.93},
          {"Regensburg", 49.02, 12.10},
          {"Ingolstadt", 48.76, 11.42},
          {"Bayreuth", 49.95, 11.58},
          {"Bamberg", 49.89, 10.89},
          {"Passau", 48.57, 13.46}}},
    };
    return rows;
}

// Height above sea level in metres where it matters for the temperature.
double elevationOf(const std::string &name) {
    static const std::vector<std::pair<const char *, double>> heights = {
        {"Oberstdorf", 815}, {"Suhl", 430},           {"München", 520},    {"Augsburg", 490},  {"Ulm", 480},
        {"Bayreuth", 340},   {"Kaiserslautern", 250}, {"Stuttgart", 250},  {"Chemnitz", 300},  {"Zwickau", 270},
        {"Ingolstadt", 370}, {"Regensburg", 340},     {"Kassel", 170},     {"Göttingen", 150}, {"Gießen", 160},
        {"Erfurt", 200},     {"Weimar", 210},         {"Jena", 150},       {"Gera", 200},      {"Nürnberg", 300},
        {"Bamberg", 260},    {"Würzburg", 180},       {"Passau", 300},     {"Freiburg", 280},  {"Aachen", 170},
        {"Homburg", 230},    {"Neunkirchen", 250},    {"Saarbrücken", 200}};
    for (const auto &[n, h] : heights)
        if (name == n) return h;
    // Cities not listed count as 50 m high, which takes 0.3 °C off their mean in weatherAt.
    return 50;
}

bool isCoastal(const std::string &name) {
    static const char *coast[] = {"Kiel",      "Flensburg",  "Husum",  "Lübeck",        "Rostock",
                                  "Stralsund", "Greifswald", "Zingst", "Wilhelmshaven", "Bremerhaven"};
    // name is a std::string, so == compares the text and not two pointers.
    return std::any_of(std::begin(coast), std::end(coast), [&](const char *c) { return name == c; });
}

// Smooth noise over a time axis: random values at integer knots, cosine-interpolated.
double smoothNoise(std::string_view key, double t) {
    // floor and not a plain cast, so that f stays in [0, 1) for a negative t too.
    const auto k0 = static_cast<std::int64_t>(std::floor(t));
    const double f = t - static_cast<double>(k0);
    // The knot number is the hash's salt, so a knot has the same value in -1 to 1 whichever side
    // it is approached from, and neighbouring stretches join without a jump.
    auto knot = [&](std::int64_t k) { return unitFromHash(stableHash(key, static_cast<std::uint64_t>(k))) * 2 - 1; };
    // The weight runs from 0 to 1 with a flat start and end: f = 0.25 gives about 0.15, f = 0.5
    // gives 0.5.
    const double w = (1 - std::cos(f * std::numbers::pi)) / 2;
    return knot(k0) * (1 - w) + knot(k0 + 1) * w;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundInt(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

const std::vector<City> &allCities() {
    static const std::vector<City> cities = [] {
        std::vector<City> out;
        for (const auto &st : table())
            for (const auto &row : st.cities) out.push_back({row.name, st.state, row.lat, row.lon});
        return out;
    }();
    return cities;
}

// The pointer leads into the static list of allCities, which is not changed after it is built, so
// callers may keep it but must not delete it.
const City *findCity(std::string_view name) {
    const auto &cities = allCities();
    auto it = std::find_if(cities.begin(), cities.end(), [&](const City &c) { return c.name == name; });
    return it == cities.end() ? nullptr : &*it;
}

const std::vector<const City *> &germanyMapCities() {
    static const std::vector<const City *> list = [] {
        const char *names[] = {"Kiel",        "Hamburg",   "Schwerin",  "Rostock",    "Bremen",    "Hannover",
                               "Berlin",      "Potsdam",   "Magdeburg", "Düsseldorf", "Köln",      "Dortmund",
                               "Erfurt",      "Dresden",   "Leipzig",   "Wiesbaden",  "Frankfurt", "Mainz",
                               "Saarbrücken", "Stuttgart", "Freiburg",  "München",    "Nürnberg"};
        std::vector<const City *> out;
        // Each name must be in table() letter for letter: findCity gives nullptr otherwise, and
        // germanyWeatherJson dereferences the entries without a check.
        for (const char *n : names) out.push_back(findCity(n));
        return out;
    }();
    return list;
}

Weather weatherAt(const City &city, SystemTime now) {
    const GermanTime g = germanTime(now);
    // Weather is fixed for the hour: everything below depends on the hour index, not on minutes.
    const double hourIndex = std::floor(static_cast<double>(toMs(now)) / 3600000.0);
    const double doy = g.dayOfYear;
    const double hour = g.hour;

    // Climate: coldest around 15 January (about 0.5 °C in the lowlands), warmest mid-July (19 °C).
    const double season = -std::cos(2 * std::numbers::pi * (doy - 15) / 365.25);  // -1 winter .. +1 summer
    // Yearly mean before regional corrections: 9.8 - 9.3 = 0.5 °C at the coldest and 19.1 °C at
    // the warmest.
    double mean = 9.8 + 9.3 * season;
    // Regions: the sea keeps the coast milder in winter and cooler in summer; the east is more
    // continental; height costs 0.6 °C per 100 m.
    const bool coast = isCoastal(city.name);
    // The sign is against the season: up to 1.2 °C warmer in deep winter and as much cooler in
    // high summer.
    if (coast) mean += -season * 1.2;
    // Longitude 10 is neutral. In deep winter Dresden (13.74) loses about 1.3 °C while Köln (6.96)
    // gains about 1.1 °C; in high summer the effect turns round and is weaker. The factor
    // abs(season) fades it out towards spring and autumn, so the change of coefficient at season 0
    // causes no jump.
    mean += (city.lon - 10.0) * (season < 0 ? -0.35 : 0.15) * std::abs(season);
    mean -= elevationOf(city.name) * 0.006;

    // Day curve: lowest around 6 o'clock, highest around 15 o'clock; larger in summer.
    const double amplitude = (coast ? 2.0 : 3.0) + 3.0 * (season + 1) / 2;
    // -1 at 6 o'clock, +1 at 15 o'clock: a quick rise over nine hours, a slow fall over fifteen.
    const double dayCurve = hour >= 6 && hour <= 15
                                ? -std::cos(std::numbers::pi * (hour - 6) / 9.0)
                                : std::cos(std::numbers::pi * std::fmod(hour - 15 + 24, 24.0) / 15.0);
    // amplitude is the whole span from lowest to highest, hence the half: 3 °C inland in deep
    // winter means 1.5 °C either side of the mean.
    double temp = mean + amplitude * dayCurve * 0.5;

    // Weather systems: a nation-wide anomaly drifting over days, a regional one, and a little local
    // scatter per city and hour.
    const double days = hourIndex / 24.0;
    // One key for the whole country, so all cities rise and fall together by up to 4 °C, with a
    // new knot every three days.
    temp += 4.0 * smoothNoise("de-temp", days / 3.0);
    // Keyed by state: cities of one state share this daily drift of up to 1.5 °C.
    temp += 1.5 * smoothNoise(city.state, days);
    // Not interpolated: each city gets a fresh draw of up to 0.8 °C either way when the hour index
    // changes.
    temp += 0.8 * (unitFromHash(stableHash(city.name, static_cast<std::uint64_t>(hourIndex))) * 2 - 1);

    // Cloud cover from 0 to 1; German winters are grey more often than not.
    const double cloud = std::clamp(0.5 - 0.15 * season + 0.45 * smoothNoise("de-cloud", days / 2.0) +
                                        0.35 * smoothNoise(city.state + "-cloud", hourIndex / 6.0),
                                    0.0, 1.0);
    // The noise is moved from -1..1 to 0..1 first, so it only adds wind: inland in summer the base
    // lies between 11 and 20 km/h, on the coast between 22 and 31.
    const double windBase = (coast ? 22 : 11) + 9 * (smoothNoise("de-wind", days / 1.5) + 1) / 2 + (season < 0 ? 4 : 0);
    // The salt is shifted by 7 so that the gust is a different draw from this hour's temperature
    // scatter.
    const double gust = 5 * (unitFromHash(stableHash(city.name, static_cast<std::uint64_t>(hourIndex) + 7)) * 2 - 1);
    const int wind = std::max(0, roundInt(windBase + gust));

    Weather w;
    // Rounded before the description is chosen, because the tests below use the whole degrees that
    // are shown.
    w.temp = roundInt(temp);
    w.wind = wind;
    // Daylight from about 8:10 to 16:20 in winter and 5:00 to 21:30 in summer.
    const bool night = hour + 0.5 < 6.6 - 1.6 * season || hour + 0.5 > 18.9 + 2.6 * season;
    // cloud decides rain as well as the grey steps further down, so the limits must keep falling:
    // 0.93 heavy, 0.82 rain or snow, 0.7, 0.45, 0.25.
    const bool precipitating = cloud > 0.82;
    const bool foggy = !precipitating && cloud < 0.45 && wind < 9 && season < 0.2 && (hour < 11 || hour >= 20);
    if (precipitating) {
        const bool heavy = cloud > 0.93;
        // 0.4 °C has become 0 and gives snow; 0.6 °C has become 1 and gives sleet.
        if (w.temp <= 0)
            w.description = heavy ? "Schneefall" : "Leichter Schneefall";
        else if (w.temp <= 2)
            w.description = "Schneeregen";
        else if (season > 0.5 && w.temp >= 22 && heavy)
            w.description = "Gewitter";
        else
            w.description = heavy ? "Regen" : "Leichter Regen";
    } else if (foggy) {
        // Comes before the cloud steps: fog needs cloud below 0.45, which would otherwise read as
        // a fair or clear sky.
        w.description = "Nebel";
    } else if (cloud > 0.7) {
        w.description = "Bedeckt";
    } else if (cloud > 0.45) {
        w.description = "Bewölkt";
    } else if (cloud > 0.25) {
        w.description = "Leicht bewölkt";
    } else {
        // Day and night differ in the text only here, with cloud at 0.25 or less.
        w.description = night ? "Klar" : "Sonnig";
    }

    // Relative humidity: high in winter, at night, in fog and rain; lower on summer afternoons.
    double humidity = 78 - 12 * (season + 1) / 2 - 8 * std::max(0.0, dayCurve) + 14 * cloud;
    // The sum above reaches 92 at most, in deep winter under full cloud, so rain, snow and fog
    // show 92.
    if (precipitating || foggy) humidity = std::max(humidity, 92.0);
    w.humidity = std::clamp(roundInt(humidity), 25, 100);

    // Felt temperature: wind chill when cold and windy, a heat index when hot and humid.
    double feels = temp;
    // The usual wind chill formula, meant for up to 10 °C and wind above 4.8 km/h. It takes the
    // unrounded temperature: 0 °C with 20 km/h feels like about -5.
    if (temp <= 10 && wind > 4.8) {
        const double v = std::pow(static_cast<double>(wind), 0.16);
        feels = 13.12 + 0.6215 * temp - 11.37 * v + 0.3965 * temp * v;
    } else if (temp >= 27) {
        // Each point of humidity above 40 adds 0.06 °C: 30 °C at 60 % feels like 31.2.
        feels = temp + 0.06 * (w.humidity - 40);
    }
    w.feelsLike = std::min(roundInt(feels), w.temp + 4);
    return w;
}

std::string temperatureColor(int temp) {
    struct Step {
        int upTo;
        const char *color;
    };
    static const Step steps[] = {{-5, "#3B82F6"}, {0, "#60A5FA"},  {5, "#38BDF8"},  {10, "#22D3EE"},
                                 {15, "#34D399"}, {20, "#A3E635"}, {25, "#FACC15"}, {30, "#F97316"}};
    // The first bound that is not below temp wins, so the steps must stay in ascending order.
    // Bounds are inclusive: 0 takes the second colour, 1 the third, and from 31 on the colour
    // after the loop applies.
    for (const auto &s : steps)
        if (temp <= s.upTo) return s.color;
    return "#EF4444";
}

namespace {

std::string hourStamp(SystemTime now) {
    const std::int64_t ms = toMs(now);
    // Cut to the start of the same hour that weatherAt uses, so updatedAt changes exactly when the
    // figures do.
    return isoLocal(ms - ms % 3600000);
}

}  // namespace

nlohmann::ordered_json germanyWeatherJson(SystemTime now) {
    auto cities = nlohmann::ordered_json::array();
    for (const City *c : germanyMapCities()) {
        const Weather w = weatherAt(*c, now);
        // A list of pairs that each begin with a string becomes a JSON object, and ordered_json
        // keeps the keys in this order.
        cities.push_back({{"name", c->name},
                          {"lat", c->lat},
                          {"lon", c->lon},
                          {"temp", w.temp},
                          {"feelsLike", w.feelsLike},
                          {"description", w.description},
                          {"humidity", w.humidity},
                          {"wind", w.wind},
                          {"color", temperatureColor(w.temp)}});
    }
    return {{"cities", std::move(cities)}, {"updatedAt", hourStamp(now)}};
}

nlohmann::ordered_json cityWeatherJson(const City &city, SystemTime now) {
    // Same figures as on the map, but under other keys: temp_c, feels_like_c and wind_kph in place
    // of temp, feelsLike and wind.
    const Weather w = weatherAt(city, now);
    return {{"city", city.name},
            {"state", city.state},
            {"lat", city.lat},
            {"lon", city.lon},
            {"temp_c", w.temp},
            {"feels_like_c", w.feelsLike},
            {"description", w.description},
            {"humidity", w.humidity},
            {"wind_kph", w.wind},
            {"updatedAt", hourStamp(now)}};
}

}  // namespace tamsel::network
