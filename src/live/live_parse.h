#pragma once
// Reading the three live documents (station list, statuses, programme) from body text.
//
// Each read tells apart three outcomes, because their callers treat them differently:
// - ok: the document had the expected shape; value holds the records.
// - ignored: valid JSON of a shape the caller drops silently (no log line).
// - failed: the text is no JSON, or has a shape the caller reports; error holds the reason.
// Whatever the outcome, `cut` says what of the answer was dropped to stay within the limits below
// (empty when nothing was); callers log it as they log an error.
//
// The readers are pure and take time linear in the text (plus a logarithm per object member), so
// they may run on any thread; big answers are read on a worker (see readOffThread).

#include "live/history.h"
#include "live/records.h"

#include <QString>

#include <string_view>
#include <vector>

namespace tamsel {

template <class T>
struct ParseResult {
    enum Kind { ok, ignored, failed };
    Kind kind = failed;
    T value{};
    QString error;
    QString cut;
};

// Arrays and objects nested deeper than this make a document unreadable: no answer the app reads
// comes near it, and writing such a value back as text (asStr) would recurse once per level.
inline constexpr int kMaxJsonDepth = 64;

// Limits far above what the network sends (a dozen stations, texts of a few hundred characters,
// the request messages at most 500), that keep a broken or hostile answer from costing more than
// its size: an array or object keeps its first kMaxJsonMembers members, the others are dropped;
// a text (value or member name) longer than kMaxJsonTextBytes of UTF-8 is cut to that length.
inline constexpr std::size_t kMaxJsonMembers = 10000;
inline constexpr std::size_t kMaxJsonTextBytes = 8192;

// True when the text nests arrays and objects deeper than kMaxJsonDepth (brackets inside strings
// do not count). A linear scan that does not need valid JSON.
bool nestedTooDeeply(std::string_view utf8);

// Parses JSON text without exceptions, within the limits above. On failure the result is discarded
// and *error (if given) holds the reason ("parse error at line 1, column 1: ...", or "nested deeper
// than 64 levels"). When something was dropped or cut, *cut (if given) says what ("answer cut to
// the limits: an object of 120000 members (10000 kept)"). topKeys, if given, receives the member
// names of a top-level object in document order (repeated names as often as they occur).
Json parseJson(const QString &text, QString *error = nullptr, QString *cut = nullptr,
               std::vector<std::string> *topKeys = nullptr);

// A list of station objects, or an object whose "stations" member holds it (a missing or null
// member is an empty list). Non-object elements and stations without id are dropped.
// Fails for invalid JSON, a "stations" member of another type, or a document of another type.
ParseResult<std::vector<Station>> parseStations(const QString &body);

// One object of station id to status object. Members whose value is no object are kept with no
// status. Ignored when the document is no object; fails for invalid JSON.
ParseResult<StatusMap> parseStatuses(const QString &body);

// A list of slot objects; non-object elements are dropped. Ignored when the document is no list;
// fails for invalid JSON.
ParseResult<std::vector<ShowSlot>> parseSchedule(const QString &body);

}  // namespace tamsel
