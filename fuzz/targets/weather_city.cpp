// The answer for one city of a state.
#include "fuzz_support.h"
#include "weather/city_weather.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    static const StateCity city{QStringLiteral("Rostock"), 54.09, 12.13};
    try {
        const CityWeather weather = parseCityWeather(city, fuzz::jsonBodyOf(data, size));
        // Name and position always come from the city table.
        TAMSEL_FUZZ_CHECK(weather.name == city.name && weather.lat == city.lat && weather.lon == city.lon);
        TAMSEL_FUZZ_CHECK(!weather.color);
    } catch (const WeatherFormatError &) {
        // refused: the city is shown without weather
    }
    return 0;
}
