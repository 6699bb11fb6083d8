// The local music catalogue: every generated track with its id, so that music-service links can be
// resolved, and the stations' names and genres as the content set-up wrote them.
//
// File format (network/content/catalogue.json):
//   {"stations":[{"id","name"?,"genre"?,"tracks":[{"id","artist","title","album","seconds"}]}]}
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tamsel::network {

struct CatalogueTrack {
    std::string id;
    std::string artist;
    std::string title;
    std::string album;
    int seconds = 0;
    std::string stationId;
};

struct CatalogueStation {
    std::string id;
    std::string name;   // empty when the file has none
    std::string genre;  // empty when the file has none
};

class Catalogue {
public:
    Catalogue() = default;
    // Throws std::runtime_error (with a readable message) when the document has the wrong shape.
    static Catalogue fromJson(const nlohmann::json &doc);
    static Catalogue load(const std::string &path);

    const CatalogueTrack *track(std::string_view id) const;
    const CatalogueStation *station(std::string_view id) const;
    // The track whose in-stream title "Artist - Title" is exactly this text, if any.
    const CatalogueTrack *trackByStreamTitle(std::string_view streamTitle) const;
    std::size_t trackCount() const { return _tracks.size(); }

private:
    std::vector<CatalogueStation> _stations;
    std::unordered_map<std::string, CatalogueTrack> _tracks;
    std::unordered_map<std::string, std::string> _byStreamTitle;  // "Artist - Title" -> track id
};

// What a pasted text is, as far as track links of the music service go.
enum class LinkKind {
    track,      // a track link or URI; `id` holds the track id
    otherItem,  // a link of the service that is not a single track (album, playlist, artist, ...)
    notLink,    // not a link of the service at all
};

struct TrackLink {
    LinkKind kind = LinkKind::notLink;
    std::string id;
};

// Accepts web-player links ("https://open.spotify.com/track/ID", with or without query string or
// fragment, an optional "intl-xx" or "embed" segment, with or without scheme) and URIs
// ("spotify:track:ID").
TrackLink parseTrackLink(std::string_view text);

}  // namespace tamsel::network
