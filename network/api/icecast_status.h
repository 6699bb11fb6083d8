// Live stream statuses, built from the stream server's own status document (/status-json.xsl).
//
// That document has "icestats.source" as one object with one mount, an array with several, and
// no key with none. Every numeric key is optional and may come as a number or a numeric string;
// an MP3 mount carries the current track as one "title" holding "Artist - Title", an Ogg mount
// carries "artist" and "title" apart.
#pragma once

#include "time_util.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tamsel::network {

class Catalogue;
struct StationInfo;

struct MountStatus {
    std::optional<std::string> streamTitle;  // the raw title as the source sent it
    std::optional<std::string> artist;
    std::optional<std::string> title;
    std::optional<std::int64_t> listeners;
    std::optional<std::int64_t> listenerPeak;
    std::optional<std::int64_t> bitrate;     // kbit/s
    std::optional<std::int64_t> samplerate;  // Hz
    std::optional<std::int64_t> channels;
    std::optional<std::string> serverType;
    std::optional<std::string> genre;
};

// Mount path ("/pop.mp3") -> status. Throws std::runtime_error when the document is not an
// "icestats" object.
std::map<std::string, MountStatus> parseIcecastStatus(const nlohmann::json &doc, const Catalogue *catalogue = nullptr);

// A simulated audience on top of the real listeners, so that listener trends move in the demo.
// Per station: a base audience, scaled by a daily curve of German time (lowest around 4 o'clock,
// highest in the morning and late afternoon) and by a slow, smooth drift of up to ±15 % whose
// value changes every 90 seconds. It depends only on the station and the time, so every caller
// at the same moment sees the same figure. Disabled, it adds nothing.
class SimulatedAudience {
public:
    explicit SimulatedAudience(bool enabled) : _enabled(enabled) {}
    bool enabled() const { return _enabled; }
    std::int64_t extraListeners(const std::string &stationId, SystemTime now) const;

private:
    bool _enabled;
};

// Builds the body of GET /api/stream/statuses: one member per station, in station order; a station
// on air with a mount gets a status object, every other station null. Keeps each station's
// highest reported listener count, so "listeners_peak" never falls below "listeners".
class StatusBuilder {
public:
    explicit StatusBuilder(SimulatedAudience audience) : _audience(audience) {}
    nlohmann::ordered_json build(const std::vector<StationInfo> &stations,
                                 const std::map<std::string, MountStatus> &mounts, SystemTime now);

private:
    SimulatedAudience _audience;
    std::mutex _mutex;
    std::map<std::string, std::int64_t> _peaks;
};

}  // namespace tamsel::network
