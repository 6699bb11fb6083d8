// The network's weekly programme: six slots a day from Monday to Sunday, covering the whole week
// in German local time. The night slot starts at 22:00 and runs past midnight to 02:00.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tamsel::network {

// The body of GET /fm/api/schedule: an array of
// {"id","day","timeStart","timeEnd","show","host","description","genre","order"}.
nlohmann::ordered_json scheduleJson();

}  // namespace tamsel::network
