// Song requests: validation of a posted request, storage in SQLite (so none is lost when the
// server restarts) and the simulated studio that handles them over the following minutes.
//
// Thread safety: RequestStore serialises its own access; any thread may call it.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tamsel::network {

struct NewRequest {
    std::string artist;
    std::string title;
    std::string requester;
    std::optional<std::string> message;
    std::optional<std::string> spotifyUrl;
};

// Either a request to store or a German error text for the listener (answered with 400).
struct Validation {
    std::optional<NewRequest> request;
    std::string error;
};

// Reads a POST body: a JSON object with non-blank strings "artist", "title" and "requester" and
// optional strings (or null) "message" and "spotifyUrl". Values are trimmed; a blank optional
// value becomes null.
Validation validateRequest(std::string_view body);

struct SongRequest {
    std::int64_t id = 0;
    std::string artist;
    std::string title;
    std::string requester;
    std::optional<std::string> message;
    std::optional<std::string> spotifyUrl;
    std::string status;  // "pending", "approved", "denied", "played"
    std::int64_t createdMs = 0;
    std::int64_t updatedMs = 0;  // when the status last changed
};

// {"id","artist","title","requester","message","spotifyUrl","status","createdAt","updatedAt"},
// times as ISO 8601 with zone.
nlohmann::ordered_json toJson(const SongRequest &request);

class RequestStore {
public:
    // Opens (or creates) the database. Throws std::runtime_error when that fails.
    explicit RequestStore(const std::string &path);
    ~RequestStore();
    RequestStore(const RequestStore &) = delete;
    RequestStore &operator=(const RequestStore &) = delete;

    SongRequest add(const NewRequest &request, std::int64_t nowMs);
    // The newest requests first, at most `limit`.
    std::vector<SongRequest> newest(std::size_t limit);

    // The simulated studio: a pending request is approved (four in five) or denied one to three
    // minutes after it arrived; an approved one is played two to six minutes after approval. The
    // delays and the decision depend only on the request's id, so the outcome does not depend on
    // how often this runs. Returns the number of requests whose status changed.
    int advanceStudio(std::int64_t nowMs);

private:
    void exec(const char *sql);
    std::mutex _mutex;
    sqlite3 *_db = nullptr;
};

}  // namespace tamsel::network
