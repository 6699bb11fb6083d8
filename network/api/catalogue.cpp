/*
 * Builds an in-memory index of stations and tracks from a JSON document and, separately,
 * classifies pasted music-service links. fromJson fills the station list and two maps, and a
 * look-up by stream title goes through both: title to id, then id to track. parseTrackLink uses no
 * catalogue data; the id it yields can be passed to track. Look-ups return pointers into the
 * Catalogue, so they must not outlive it.
 */
#include "catalogue.h"

#include "time_util.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace tamsel::network {

namespace {

// A missing key and a value of another type both give an empty text, so callers test only for
// empty.
std::string textOf(const nlohmann::json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return trim(it->get<std::string>());
}

}  // namespace

Catalogue Catalogue::fromJson(const nlohmann::json &doc) {
    if (!doc.is_object() || !doc.contains("stations") || !doc["stations"].is_array())
        throw std::runtime_error("catalogue: expected an object with a \"stations\" array");
    Catalogue cat;
    for (const auto &st : doc["stations"]) {
        if (!st.is_object()) throw std::runtime_error("catalogue: a station is not an object");
        CatalogueStation station{textOf(st, "id"), textOf(st, "name"), textOf(st, "genre")};
        if (station.id.empty()) throw std::runtime_error("catalogue: a station has no id");
        auto tracks = st.find("tracks");
        if (tracks != st.end() && tracks->is_array()) {
            for (const auto &tr : *tracks) {
                // A bad track is only skipped, while a bad station above rejects the whole
                // document.
                if (!tr.is_object()) continue;
                CatalogueTrack track;
                track.id = textOf(tr, "id");
                track.artist = textOf(tr, "artist");
                track.title = textOf(tr, "title");
                track.album = textOf(tr, "album");
                // A fractional length loses its fraction: 215.7 becomes 215.
                if (auto s = tr.find("seconds"); s != tr.end() && s->is_number()) track.seconds = s->get<int>();
                track.stationId = station.id;
                if (track.id.empty() || track.title.empty()) continue;
                // emplace keeps the first entry, so a repeated title or id does not replace the
                // earlier one. The title is built before the next line moves the track away.
                cat._byStreamTitle.emplace(track.artist + " - " + track.title, track.id);
                cat._tracks.emplace(track.id, std::move(track));
            }
        }
        // Moved only after the loop, since each track copies station.id.
        cat._stations.push_back(std::move(station));
    }
    return cat;
}

Catalogue Catalogue::load(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("catalogue: cannot open " + path);
    // With exceptions off, a syntax error gives a discarded value, and the message below can name
    // the file.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error("catalogue: " + path + " is not valid JSON");
    return fromJson(doc);
}

const CatalogueTrack *Catalogue::track(std::string_view id) const {
    auto it = _tracks.find(std::string(id));
    return it == _tracks.end() ? nullptr : &it->second;
}

const CatalogueStation *Catalogue::station(std::string_view id) const {
    auto it = std::find_if(_stations.begin(), _stations.end(), [&](const CatalogueStation &s) { return s.id == id; });
    return it == _stations.end() ? nullptr : &*it;
}

const CatalogueTrack *Catalogue::trackByStreamTitle(std::string_view streamTitle) const {
    auto it = _byStreamTitle.find(std::string(streamTitle));
    return it == _byStreamTitle.end() ? nullptr : track(it->second);
}

namespace {

bool isIdChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isValidId(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), isIdChar);
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // non-ASCII bytes can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    // The size test comes first; without it the subtraction would wrap around.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Keeps empty parts and always returns at least one: "a//b" split at '/' gives "a", "" and "b".
// The parts are views into s.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string_view::npos ? pos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return parts;
}

// "spotify:track" has two parts and is notLink, as is a three-part track URI with a malformed id;
// "spotify:user:x:playlist:ID" has five and is otherItem.
TrackLink fromUri(std::string_view uri) {
    // spotify:track:ID (other kinds: spotify:album:ID, spotify:playlist:ID, spotify:user:x:...)
    auto parts = split(uri, ':');
    if (parts.size() == 3 && lower(parts[1]) == "track") {
        if (isValidId(parts[2])) return {LinkKind::track, std::string(parts[2])};
        return {LinkKind::notLink, {}};
    }
    if (parts.size() >= 3) return {LinkKind::otherItem, {}};
    return {LinkKind::notLink, {}};
}

}  // namespace

TrackLink parseTrackLink(std::string_view raw) {
    const std::string text = trim(raw);
    // s and the views cut from it point into text, which must outlive them; the result copies the
    // id out.
    std::string_view s = text;
    if (s.empty()) return {};
    if (startsWith(lower(s.substr(0, 8)), "spotify:")) return fromUri(s);

    const std::string head = lower(s.substr(0, 8));
    if (startsWith(head, "https://"))
        s.remove_prefix(8);
    else if (startsWith(head, "http://"))
        s.remove_prefix(7);

    const auto hostEnd = s.find_first_of("/?#");
    std::string host = lower(s.substr(0, hostEnd));
    if (auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
    // The leading dot in the suffix keeps out hosts that merely end in the same letters.
    if (host != "spotify.com" && !endsWith(host, ".spotify.com")) return {};
    if (hostEnd == std::string_view::npos || s[hostEnd] != '/') return {LinkKind::otherItem, {}};

    std::string_view path = s.substr(hostEnd + 1);
    if (auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
    std::vector<std::string_view> segments;
    for (auto seg : split(path, '/'))
        if (!seg.empty()) segments.push_back(seg);
    // For "/intl-de/track/ID" the segments are intl-de, track and ID; i stops at 1 and the id is
    // read at 2.
    std::size_t i = 0;
    while (i < segments.size() && (startsWith(lower(segments[i]), "intl-") || lower(segments[i]) == "embed")) ++i;
    if (i + 1 < segments.size() && lower(segments[i]) == "track") {
        if (isValidId(segments[i + 1])) return {LinkKind::track, std::string(segments[i + 1])};
        // A malformed id in a web link still counts as a link of the service, whereas fromUri
        // answers notLink.
        return {LinkKind::otherItem, {}};
    }
    return {LinkKind::otherItem, {}};
}

}  // namespace tamsel::network
