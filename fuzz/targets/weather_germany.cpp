// The Germany weather answer, and the colour and text each city is drawn with.
#include "fuzz_support.h"
#include "weather/city_weather.h"
#include "weather/map_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    std::vector<CityWeather> cities;
    try {
        cities = parseGermanyWeather(fuzz::jsonBodyOf(data, size));
    } catch (const WeatherFormatError &) {
        return 0;  // refused as a whole; anything else escaping is a finding
    }
    for (const CityWeather &city : cities) {
        (void)tempColor(city.temp, city.color);
        if (city.temp) (void)temperatureText(*city.temp);
    }
    return 0;
}
