// Weather of the 88 German cities the app knows, made up but plausible: a climate curve over the
// year (a German December is cold), a day curve, regional differences (milder coast, colder east
// and mountains) and weather systems that drift across the country over days. Every figure depends
// only on the city and the hour of German time, so both weather endpoints agree and a city's
// weather stays put for the hour.
#pragma once

#include "time_util.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tamsel::network {

struct City {
    std::string name;  // exactly as the app sends it
    std::string state;
    double lat = 0;
    double lon = 0;
};

struct Weather {
    int temp = 0;       // °C
    int feelsLike = 0;  // °C
    int humidity = 0;   // %
    int wind = 0;       // km/h
    std::string description;
};

// All 88 cities, grouped by state in the states' usual order.
const std::vector<City> &allCities();
// The 23 cities of the Germany map.
const std::vector<const City *> &germanyMapCities();
// Exact name match; nullptr when unknown.
const City *findCity(std::string_view name);

Weather weatherAt(const City &city, SystemTime now);

// "#RRGGBB" of the app's temperature colour scale.
std::string temperatureColor(int temp);

// Body of GET /fm/api/weather/germany: {"cities":[{name,lat,lon,temp,feelsLike,description,
// humidity,wind,color}], "updatedAt"}.
nlohmann::ordered_json germanyWeatherJson(SystemTime now);
// Body of GET /fm/api/weather?city=: {"city","state","lat","lon","temp_c","feels_like_c",
// "description","humidity","wind_kph","updatedAt"}.
nlohmann::ordered_json cityWeatherJson(const City &city, SystemTime now);

}  // namespace tamsel::network
