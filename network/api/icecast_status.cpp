/*
 * Reads Icecast's status document into one record per mount path and turns these into the status
 * object sent to clients. parseIcecastStatus fills the map, and StatusBuilder::build then looks up
 * each station's mount in it, adds the simulated listeners and writes missing values as null.
 * Parsing is lenient: an unusable field is left out, and only a missing "icestats" object throws.
 * The listener peaks live in the builder's memory, guarded by its mutex, so they last as long as
 * the builder does.
 */
#include "icecast_status.h"

#include "catalogue.h"
#include "stations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace tamsel::network {

namespace {

// Accepts an integer, a float (rounded) or a text that is a number from end to end. "128" gives
// 128, while "128 kbps", a blank text or another type gives none.
std::optional<std::int64_t> numberOf(const nlohmann::json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) return static_cast<std::int64_t>(std::llround(it->get<double>()));
    if (it->is_string()) {
        const std::string text = trim(it->get<std::string>());
        if (text.empty()) return std::nullopt;
        std::size_t used = 0;
        try {
            const long long value = std::stoll(text, &used);
            // stoll stops quietly at the first character that is no digit, so the count of used
            // characters shows whether something follows. Texts without a number or out of range
            // throw and also end as none.
            if (used == text.size()) return value;
        } catch (const std::exception &) {
        }
    }
    return std::nullopt;
}

// A blank text counts as missing, so callers need no separate check for empty strings.
std::optional<std::string> textOf(const nlohmann::json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    std::string text = trim(it->get<std::string>());
    if (text.empty()) return std::nullopt;
    return text;
}

// "ice-bitrate=128;ice-channels=2;ice-samplerate=44100" or "bitrate=128;..." -> value of one key.
std::optional<std::int64_t> audioInfoValue(const std::optional<std::string> &info, std::string_view key) {
    if (!info) return std::nullopt;
    std::string_view rest = *info;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view item = rest.substr(0, end);
        // Without the test, npos + 1 would wrap to 0 and the loop would start over with the same
        // text for ever.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = item.substr(0, eq);
        // With the prefix removed, "ice-bitrate" and "bitrate" both match the key "bitrate".
        if (name.substr(0, 4) == "ice-") name.remove_prefix(4);
        if (name != key) continue;
        try {
            // The first item with the right name decides. Text after the digits is tolerated here,
            // unlike in numberOf, and a value without a leading number gives none.
            return std::stoll(std::string(item.substr(eq + 1)));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The path of a listen URL: "http://localhost:8000/pop.mp3" -> "/pop.mp3".
std::string pathOf(const std::string &url) {
    // The search for the path starts behind "://", otherwise it would stop at the slashes of the
    // scheme. A URL without a path gives "/".
    auto scheme = url.find("://");
    auto start = scheme == std::string::npos ? 0 : scheme + 3;
    auto slash = url.find('/', start);
    return slash == std::string::npos ? std::string("/") : url.substr(slash);
}

// Fills artist and title from the best source there is: separate tags first, then the catalogue,
// then a split of the combined title.
MountStatus mountFrom(const nlohmann::json &src, const Catalogue *catalogue) {
    MountStatus m;
    const auto rawTitle = textOf(src, "title");
    const auto rawArtist = textOf(src, "artist");
    if (rawArtist) {
        m.artist = rawArtist;
        m.title = rawTitle;
        // streamTitle gets the same "Artist - Title" form that a combined title has; with an
        // artist alone it is just the artist.
        m.streamTitle = rawTitle ? *rawArtist + " - " + *rawTitle : *rawArtist;
    } else if (rawTitle) {
        m.streamTitle = rawTitle;
        // Asked before the split, because the split cuts at the first " - " and would break an
        // artist name that contains one. An entry without an artist falls through to the split.
        const CatalogueTrack *known = catalogue ? catalogue->trackByStreamTitle(*rawTitle) : nullptr;
        if (known && !known->artist.empty()) {
            m.artist = known->artist;
            m.title = known->title;
        } else if (auto sep = rawTitle->find(" - "); sep != std::string::npos) {
            // Only the first separator counts: "A - B - C" gives artist "A" and title "B - C".
            std::string artist = trim(rawTitle->substr(0, sep));
            std::string title = trim(rawTitle->substr(sep + 3));
            if (!artist.empty()) m.artist = artist;
            m.title = title.empty() ? *rawTitle : title;
        } else {
            m.title = rawTitle;
        }
    }
    const auto audioInfo = textOf(src, "audio_info");
    m.listeners = numberOf(src, "listeners");
    m.listenerPeak = numberOf(src, "listener_peak");
    m.bitrate = numberOf(src, "bitrate");
    // The mount's own key goes first and audio_info only fills the gap; samplerate and channels
    // below follow the same rule.
    if (!m.bitrate) m.bitrate = audioInfoValue(audioInfo, "bitrate");
    m.samplerate = numberOf(src, "samplerate");
    if (!m.samplerate) m.samplerate = audioInfoValue(audioInfo, "samplerate");
    m.channels = numberOf(src, "channels");
    if (!m.channels) m.channels = audioInfoValue(audioInfo, "channels");
    m.serverType = textOf(src, "server_type");
    m.genre = textOf(src, "genre");
    return m;
}

template <typename T>
nlohmann::ordered_json orNull(const std::optional<T> &value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::map<std::string, MountStatus> parseIcecastStatus(const nlohmann::json &doc, const Catalogue *catalogue) {
    // contains() has to come before the lookup, as operator[] on a const document must not be used
    // with a missing key.
    if (!doc.is_object() || !doc.contains("icestats") || !doc["icestats"].is_object())
        throw std::runtime_error("status document has no \"icestats\" object");
    const auto &stats = doc["icestats"];
    std::map<std::string, MountStatus> mounts;
    auto it = stats.find("source");
    // A server without sources is a normal state, so this gives an empty map and no error.
    if (it == stats.end() || it->is_null()) return mounts;
    auto add = [&](const nlohmann::json &src) {
        if (!src.is_object()) return;
        auto url = textOf(src, "listenurl");
        if (!url) return;
        // Entries without a listen URL have no key and were skipped above. If two entries share a
        // path, the later one wins.
        mounts[pathOf(*url)] = mountFrom(src, catalogue);
    };
    if (it->is_array()) {
        for (const auto &src : *it) add(src);
    } else {
        add(*it);
    }
    return mounts;
}

// Multiplies base, daily curve and drift. For "pop" at 8:00 the curve is 1.0, so the result lies
// between 180 * 0.85 = 153 and 180 * 1.15 = 207. A station not in the table starts from 40.
std::int64_t SimulatedAudience::extraListeners(const std::string &stationId, SystemTime now) const {
    if (!_enabled) return 0;
    static const std::map<std::string, double> bases = {
        {"pop", 180}, {"rock", 110}, {"schlager", 140}, {"live", 70}, {"remix", 90}};
    auto b = bases.find(stationId);
    const double base = b != bases.end() ? b->second : 40;

    const GermanTime g = germanTime(now);
    const double hour = g.hour + g.minute / 60.0;
    // Two humps (morning and late afternoon) over a night low.
    auto bump = [](double h, double centre, double width) {
        // One width away from the centre the hump has fallen to about 0.37: at 11:00 the curve is
        // 0.3 + 0.7 * 0.37, about 0.56.
        const double d = (h - centre) / width;
        return std::exp(-d * d);
    };
    // Taking the larger hump instead of the sum keeps the curve between 0.3 and 1.0.
    const double daily = 0.3 + 0.7 * std::max(bump(hour, 8.0, 3.0), bump(hour, 17.5, 4.0));

    // Smooth value noise over 90-second knots, cosine-interpolated between them.
    const double knots = static_cast<double>(toMs(now)) / 90000.0;
    // Neighbouring intervals share a knot, the right end of one being the left end of the next, so
    // the drift does not jump between them.
    const auto k0 = static_cast<std::int64_t>(std::floor(knots));
    const double frac = knots - static_cast<double>(k0);
    auto knot = [&](std::int64_t k) {
        return unitFromHash(stableHash(stationId, static_cast<std::uint64_t>(k))) * 2.0 - 1.0;
    };
    // The weight runs from 0 to 1 with a flat start and end: 0.15 after a quarter of the interval,
    // 0.5 after half.
    const double w = (1 - std::cos(frac * std::numbers::pi)) / 2;
    const double drift = knot(k0) * (1 - w) + knot(k0 + 1) * w;

    return static_cast<std::int64_t>(std::llround(base * daily * (1.0 + 0.15 * drift)));
}

// The lock is held for the whole loop because the peaks are read and raised for each station on
// the way.
nlohmann::ordered_json StatusBuilder::build(const std::vector<StationInfo> &stations,
                                            const std::map<std::string, MountStatus> &mounts, SystemTime now) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    std::lock_guard lock(_mutex);
    for (const auto &st : stations) {
        // A station that is off air gets null even if its mount is still listed. Its peak is kept
        // for its return.
        auto it = st.onAir ? mounts.find(mountOf(st.id)) : mounts.end();
        if (it == mounts.end()) {
            out[st.id] = nullptr;
            continue;
        }
        const MountStatus &m = it->second;
        // Icecast's count is taken as sent, however absurd; the sum stops at the largest count.
        std::int64_t listeners = 0;
        // A mount without a listener count adds 0, so "listeners" is a number even then. The
        // builtin returns true when the sum does not fit.
        if (__builtin_add_overflow(m.listeners.value_or(0), _audience.extraListeners(st.id, now), &listeners))
            listeners = std::numeric_limits<std::int64_t>::max();
        // A station seen for the first time starts at 0. With an earlier peak of 170, 165
        // listeners now and 12 from Icecast, the peak stays 170.
        std::int64_t &peak = _peaks[st.id];
        peak = std::max({peak, listeners, m.listenerPeak.value_or(0)});
        // Missing values are written as null so that the keys stay present; a missing genre is
        // taken from the station instead.
        out[st.id] = {
            {"stream_title", orNull(m.streamTitle)},
            {"artist", orNull(m.artist)},
            {"title", orNull(m.title)},
            {"listeners", listeners},
            {"listeners_peak", peak},
            {"bitrate", orNull(m.bitrate)},
            {"samplerate", orNull(m.samplerate)},
            {"channels", orNull(m.channels)},
            {"genre", m.genre ? nlohmann::ordered_json(*m.genre) : nlohmann::ordered_json(st.genre)},
            {"server_type", orNull(m.serverType)},
        };
    }
    return out;
}

}  // namespace tamsel::network
