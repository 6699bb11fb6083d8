/*
 * Builds the station list from a fixed table, lets an optional catalogue replace names and genres,
 * and renders the result as JSON, with the station id serving as both catalogue key and mount
 * name.
 */
#include "stations.h"

#include "catalogue.h"

#include <nlohmann/json.hpp>

namespace tamsel::network {

std::vector<StationInfo> networkStations(const Catalogue *catalogue) {
    std::vector<StationInfo> list = {
        {"pop", "Tamsel Pop", "Pop & Charts", "available", true},
        {"rock", "Tamsel Rock", "Rock & Alternative", "available", true},
        {"schlager", "Tamsel Schlager", "Schlager & Deutsche Hits", "available", true},
        {"live", "Tamsel Live", "Live aus dem Studio", "available", true},
        {"remix", "Tamsel Remix", "Remixes & Dance", "available", true},
        {"jazz", "Tamsel Jazz", "Jazz & Soul", "coming_soon", false},
        {"klassik", "Tamsel Klassik", "Klassik & Filmmusik", "maintenance", false},
        {"chill", "Tamsel Chill", "Lo-Fi & Ambient", "available", false},
    };
    // Without a catalogue the built-in texts stay. With one, name and genre are replaced
    // independently, and an empty text keeps its default; id, availability and onAir are never
    // touched here.
    if (catalogue) {
        for (auto &st : list) {
            if (const auto *c = catalogue->station(st.id)) {
                if (!c->name.empty()) st.name = c->name;
                if (!c->genre.empty()) st.genre = c->genre;
            }
        }
    }
    return list;
}

std::string mountOf(const std::string &stationId) { return "/" + stationId + ".mp3"; }

nlohmann::ordered_json stationsJson(const std::vector<StationInfo> &stations, const std::string &icecastUrl) {
    auto array = nlohmann::ordered_json::array();
    // The base address must come without a trailing slash because mountOf supplies one; otherwise
    // the result would hold "//pop.mp3". Stations that are not on air get an address too.
    for (const auto &st : stations) {
        array.push_back({{"id", st.id},
                         {"name", st.name},
                         {"genre", st.genre},
                         {"availability", st.availability},
                         {"streamUrl", icecastUrl + mountOf(st.id)}});
    }
    return {{"stations", std::move(array)}};
}

}  // namespace tamsel::network
