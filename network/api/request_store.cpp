/*
 * Validates song requests, stores them in SQLite and moves them through their states as time
 * passes. A body goes through validateRequest to add(), newest() reads the rows back and toJson
 * writes them for the client. advanceStudio derives each change of state from the request's id and
 * its stored times. One connection is shared by all methods, and a mutex lets one of the three
 * work at a time; database errors are thrown as std::runtime_error.
 */
#include "request_store.h"

#include "time_util.h"

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

namespace tamsel::network {

namespace {

// The German error texts repeat the limits for names and messages, so a changed number has to be
// changed there too.
constexpr std::size_t maxNameLength = 200;
constexpr std::size_t maxMessageLength = 500;
constexpr std::size_t maxLinkLength = 500;

// Length in characters (code points) of UTF-8 text.
std::size_t charCount(const std::string &s) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "Künstler" has 9 bytes
    // but counts 8.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

// Returns either the request or the text of the first problem found. The required fields come
// first, then the message, then the link.
Validation validateRequest(std::string_view body) {
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return {std::nullopt, "Ungültige Anfrage: erwartet wird ein JSON-Objekt."};

    struct Required {
        const char *key;
        const char *missing;
    };
    const Required required[] = {
        {"artist", "Bitte gib einen Künstler an."},
        {"title", "Bitte gib einen Titel an."},
        {"requester", "Bitte gib deinen Namen an."},
    };
    NewRequest req;
    // Runs parallel to required: entry i receives the value of key i, so both lists must keep the
    // same order and length.
    std::string *targets[] = {&req.artist, &req.title, &req.requester};
    for (std::size_t i = 0; i < 3; ++i) {
        auto it = doc.find(required[i].key);
        // A missing key, a value that is no text and a blank text all get the same message.
        if (it == doc.end() || !it->is_string()) return {std::nullopt, required[i].missing};
        std::string value = trim(it->get<std::string>());
        if (value.empty()) return {std::nullopt, required[i].missing};
        // Measured after trimming, so surrounding blanks do not count towards the limit.
        if (charCount(value) > maxNameLength)
            return {std::nullopt, "Künstler, Titel und Name dürfen höchstens 200 Zeichen lang sein."};
        *targets[i] = std::move(value);
    }

    // Returns the error text, and nothing when all is well. Missing, null and blank values leave
    // the target empty, so a blank message is stored as none.
    auto optional = [&](const char *key, std::size_t maxLength, const char *tooLong,
                        std::optional<std::string> &target) -> std::optional<std::string> {
        auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) return std::string("Ungültige Anfrage: \"") + key + "\" muss ein Text sein.";
        std::string value = trim(it->get<std::string>());
        if (charCount(value) > maxLength) return std::string(tooLong);
        if (!value.empty()) target = std::move(value);
        return std::nullopt;
    };
    if (auto err =
            optional("message", maxMessageLength, "Die Nachricht darf höchstens 500 Zeichen lang sein.", req.message))
        return {std::nullopt, *err};
    if (auto err = optional("spotifyUrl", maxLinkLength, "Der Link ist zu lang.", req.spotifyUrl))
        return {std::nullopt, *err};
    return {std::move(req), {}};
}

// Absent optional texts are written as null, so the object has the same keys for each request.
nlohmann::ordered_json toJson(const SongRequest &r) {
    auto opt = [](const std::optional<std::string> &v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    return {{"id", r.id},
            {"artist", r.artist},
            {"title", r.title},
            {"requester", r.requester},
            {"message", opt(r.message)},
            {"spotifyUrl", opt(r.spotifyUrl)},
            {"status", r.status},
            {"createdAt", isoLocal(r.createdMs)},
            {"updatedAt", isoLocal(r.updatedMs)}};
}

namespace {

struct StatementDeleter {
    // Finalizes the statement when its scope ends, also when an exception passes through.
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3 *db, const char *sql) {
    sqlite3_stmt *stmt = nullptr;
    // On an error SQLite leaves stmt null, so there is nothing to finalize before the throw.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
    return Statement(stmt);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once. This is needed because passing a plain
// string creates a temporary optional that is gone when the call returns, before the statement
// runs.
void bindText(sqlite3_stmt *s, int index, const std::optional<std::string> &value) {
    if (value)
        sqlite3_bind_text(s, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(s, index);
}

std::optional<std::string> columnText(sqlite3_stmt *s, int index) {
    if (sqlite3_column_type(s, index) == SQLITE_NULL) return std::nullopt;
    // The text is fetched before its length, since fetching may convert the value and change the
    // byte count. The explicit length also keeps zero bytes inside the text.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, index));
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, index)));
}

// For statements that return no rows: a row counts as a failure here, just like an error.
void stepDone(sqlite3 *db, sqlite3_stmt *s) {
    if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
}

}  // namespace

RequestStore::RequestStore(const std::string &path) {
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message has to be read
        // from it before it is closed; without a handle there was no memory for one.
        std::string error = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        throw std::runtime_error("database " + path + ": " + error);
    }
    // Waits up to 2 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(_db, 2000);
    try {
        // With a write-ahead log, readers do not block the writer. NORMAL syncs less often, so a
        // power cut may lose the latest commits but does not damage the file.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec(
            "CREATE TABLE IF NOT EXISTS requests ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " artist TEXT NOT NULL, title TEXT NOT NULL, requester TEXT NOT NULL,"
            " message TEXT, spotify_url TEXT,"
            " status TEXT NOT NULL DEFAULT 'pending',"
            " created_ms INTEGER NOT NULL, updated_ms INTEGER NOT NULL)");
        // Holds only open requests, so it stays small as played and denied ones pile up. Its
        // condition matches the query in advanceStudio; if the two drift apart, SQLite may no
        // longer use it.
        exec("CREATE INDEX IF NOT EXISTS requests_open ON requests(status) WHERE status IN ('pending','approved')");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        sqlite3_close(_db);
        throw;
    }
}

RequestStore::~RequestStore() { sqlite3_close(_db); }

void RequestStore::exec(const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed.
        std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("database: " + text);
    }
}

SongRequest RequestStore::add(const NewRequest &r, std::int64_t nowMs) {
    std::lock_guard lock(_mutex);
    auto s = prepare(_db,
                     "INSERT INTO requests (artist, title, requester, message, spotify_url, status, created_ms,"
                     " updated_ms) VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6, ?6)");
    bindText(s.get(), 1, r.artist);
    bindText(s.get(), 2, r.title);
    bindText(s.get(), 3, r.requester);
    bindText(s.get(), 4, r.message);
    bindText(s.get(), 5, r.spotifyUrl);
    sqlite3_bind_int64(s.get(), 6, nowMs);
    stepDone(_db, s.get());
    // The row id is that of the connection's latest insert. The lock, still held here, makes sure
    // no other add() has come between.
    return {sqlite3_last_insert_rowid(_db),
            r.artist,
            r.title,
            r.requester,
            r.message,
            r.spotifyUrl,
            "pending",
            nowMs,
            nowMs};
}

// Requests made in the same millisecond are ordered by id, so the order is stable. A limit of 0
// gives an empty list.
std::vector<SongRequest> RequestStore::newest(std::size_t limit) {
    std::lock_guard lock(_mutex);
    auto s = prepare(_db,
                     "SELECT id, artist, title, requester, message, spotify_url, status, created_ms, updated_ms"
                     " FROM requests ORDER BY created_ms DESC, id DESC LIMIT ?1");
    sqlite3_bind_int64(s.get(), 1, static_cast<sqlite3_int64>(limit));
    std::vector<SongRequest> out;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        SongRequest r;
        r.id = sqlite3_column_int64(s.get(), 0);
        r.artist = columnText(s.get(), 1).value_or("");
        r.title = columnText(s.get(), 2).value_or("");
        r.requester = columnText(s.get(), 3).value_or("");
        r.message = columnText(s.get(), 4);
        r.spotifyUrl = columnText(s.get(), 5);
        r.status = columnText(s.get(), 6).value_or("pending");
        r.createdMs = sqlite3_column_int64(s.get(), 7);
        r.updatedMs = sqlite3_column_int64(s.get(), 8);
        out.push_back(std::move(r));
    }
    // The loop ends both at the last row and at an error; only the return code tells them apart.
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(_db));
    return out;
}

// The result does not depend on how often this runs. If the hashes give 30000 and 60000, a request
// that gets approved is approved 90 s after its creation and played 180 s later. A call after 100
// s stores the approval with the 90 s mark, and a first call after 300 s goes straight to played
// with the 270 s mark.
int RequestStore::advanceStudio(std::int64_t nowMs) {
    std::lock_guard lock(_mutex);
    struct Open {
        std::int64_t id;
        std::string status;
        std::int64_t createdMs;
        std::int64_t updatedMs;
    };
    std::vector<Open> open;
    {
        // The rows are copied out and the query is finalized at the end of this block, so it is no
        // longer running when the same rows are changed.
        auto s = prepare(_db,
                         "SELECT id, status, created_ms, updated_ms FROM requests"
                         " WHERE status IN ('pending','approved')");
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            open.push_back({sqlite3_column_int64(s.get(), 0), columnText(s.get(), 1).value_or(""),
                            sqlite3_column_int64(s.get(), 2), sqlite3_column_int64(s.get(), 3)});
        }
    }
    int changed = 0;
    // One transaction for all changes: they take effect together or not at all, with one commit
    // instead of one per row.
    exec("BEGIN");
    try {
        auto update = prepare(_db, "UPDATE requests SET status = ?1, updated_ms = ?2 WHERE id = ?3");
        for (auto &r : open) {
            const std::string key = std::to_string(r.id);
            std::string status = r.status;
            std::int64_t at = r.updatedMs;
            if (status == "pending") {
                // Due 60 s to just under 180 s after creation. The numbers 1, 2 and 3 passed with
                // the id give a separate draw for each decision.
                const std::int64_t due = r.createdMs + 60000 + static_cast<std::int64_t>(stableHash(key, 1) % 120000);
                if (due > nowMs) continue;
                // One remainder in five means denied. That state is final, as the query above does
                // not select it again.
                status = stableHash(key, 2) % 5 == 0 ? "denied" : "approved";
                // The planned moment is stored, not the time of this call, because the wait until
                // played is counted from it.
                at = due;
            }
            // No else here: a request approved just above may already be due as played. For one
            // approved earlier, at is its stored approval time. The wait is 120 s to just under
            // 360 s.
            if (status == "approved") {
                const std::int64_t due = at + 120000 + static_cast<std::int64_t>(stableHash(key, 3) % 240000);
                if (due <= nowMs) {
                    status = "played";
                    at = due;
                }
            }
            if (status == r.status) continue;
            // A statement that has run must be reset before new values can be bound to it.
            sqlite3_reset(update.get());
            bindText(update.get(), 1, status);
            sqlite3_bind_int64(update.get(), 2, at);
            sqlite3_bind_int64(update.get(), 3, r.id);
            stepDone(_db, update.get());
            ++changed;
        }
        exec("COMMIT");
    } catch (...) {
        // Takes back the updates made so far; the original error then goes on to the caller.
        exec("ROLLBACK");
        throw;
    }
    return changed;
}

}  // namespace tamsel::network
