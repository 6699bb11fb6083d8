// The network's station list: five live stations, one coming soon, one in maintenance and one
// available station whose stream is offline (it has no mount on the stream server), so that every
// state of the station grid can be seen.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace tamsel::network {

class Catalogue;

struct StationInfo {
    std::string id;
    std::string name;
    std::string genre;
    std::string availability;  // "available", "coming_soon" or "maintenance"
    bool onAir = false;        // has a mount on the stream server
};

// In the network's fixed order. Names and genres of the live stations come from the catalogue
// when it has them, so the station list and the generated music agree.
std::vector<StationInfo> networkStations(const Catalogue *catalogue);

// The body of GET /fm/api/stations: {"stations":[{"id","name","genre","availability","streamUrl"}]}
// with streamUrl = icecastUrl + "/<id>.mp3".
nlohmann::ordered_json stationsJson(const std::vector<StationInfo> &stations, const std::string &icecastUrl);

// The mount point of a station on the stream server, "/<id>.mp3".
std::string mountOf(const std::string &stationId);

}  // namespace tamsel::network
