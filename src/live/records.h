#pragma once
// Live data records: what the API server and the stream server deliver, as immutable values.
//
// Every record is built with a tolerant field-by-field read: a missing or mistyped JSON value
// becomes "", 0 or an absent optional, and the placeholder texts that streaming servers put into
// their metadata ("Unknown", "Stream Name", ...) are dropped at parse time. Nothing here throws.
//
// Strings are QString, times are local wall-clock QDateTime. Thread: any (plain values).

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tamsel {

// JSON as read from the wire. Objects are kept sorted by key, so reading one is O(n log n): the
// ordered variant finds each member by a linear search, quadratic in the member count, and an
// answer of a hundred thousand members took half a minute. Where document order matters (the
// statuses document), the reader records it while parsing (see live_parse.h); lists keep their
// order anyway.
using Json = nlohmann::json;

// Declaration order is used: the tuner picks a station's label by position.
enum class Availability { available, comingSoon, maintenance, unknown };
// The state the screens show for playback.
enum class PlayState { idle, buffering, playing, paused };
// Declaration order is used: art for an unknown station picks its pattern by position.
enum class ArtPattern { rings, waves, grid, bars, burst };

// ---- tolerant helpers ----------------------------------------------------------------------------

// Integer as is; real rounded half away from zero (clamped to the 64-bit range); string trimmed and
// read as a decimal integer with optional sign, or hexadecimal after "0x" (0 when it does not
// read); anything else 0.
std::int64_t asInt(const Json &value);
// null gives ""; a string is trimmed; any other value is its JSON text (7, 3.5, true), trimmed.
QString asStr(const Json &value);
// True for the placeholder texts of stream metadata, compared whole after lower-casing and
// trimming: "", "unknown", "unspecified description", "stream name", "various", "no title", "null".
bool isJunk(const QString &text);
// The text itself, or none when it is junk.
std::optional<QString> clean(const QString &text);

Availability availabilityFromText(const QString &text);

// ---- records -------------------------------------------------------------------------------------

// One station of the station list.
struct Station {
    QString id;
    QString name;
    QString genre;
    Availability availability = Availability::unknown;
    QString streamUrl;

    static Station fromJson(const Json &object);
};

// The largest counts a status may carry; a value outside 0 to the largest is unknown and read as
// 0, as a missing one is (a listener count of seven digits still fits where counts are shown).
inline constexpr std::int64_t kMaxListeners = 9'999'999;
inline constexpr std::int64_t kMaxBitrate = 100'000;        // kbit/s
inline constexpr std::int64_t kMaxSamplerate = 10'000'000;  // Hz
inline constexpr std::int64_t kMaxChannels = 64;

// The live state of one stream, as the stream server reports it.
struct LiveStatus {
    std::optional<QString> streamTitle;
    std::optional<QString> artist;
    std::optional<QString> title;
    std::int64_t listeners = 0;
    std::int64_t listenersPeak = 0;
    std::int64_t bitrate = 0;     // kbit/s
    std::int64_t samplerate = 0;  // Hz
    std::int64_t channels = 0;
    std::optional<QString> serverType;  // a MIME type such as audio/mpeg

    static LiveStatus fromJson(const Json &object);

    // "Artist – Title" when both are known, else the title, else the stream title, else none.
    std::optional<QString> display() const;
    // "MP3 · 128 kbps · Stereo": codec, bitrate and channel parts that are known; "" with none.
    QString formatLabel() const;
};

// One entry of a station's play history. Only lastHeard changes after creation.
struct TrackPlay {
    std::optional<QString> artist;
    QString title;
    QDateTime firstHeard;
    QDateTime lastHeard;

    // "Artist – Title", or the title alone.
    QString label() const;
    // The label with the line that invites others to listen, ending in the network's web address.
    QString shareText() const;  // the address from liveSettings()
    QString shareText(const QString &webUrl) const;
    std::chrono::milliseconds heardFor() const;
    QString key() const;
    // Identity of a track: lower-cased artist and title with white-space runs folded, "artist|title".
    static QString keyOf(const std::optional<QString> &artist, const QString &title);
};

// One point of a station's listener trend.
struct ListenerSample {
    QDateTime time;
    std::int64_t listeners = 0;
};

// One slot of the weekly programme.
struct ShowSlot {
    QString day;        // German weekday name, "Montag" to "Sonntag"
    QString timeStart;  // HH:MM
    QString timeEnd;    // HH:MM; not later than the start means the next day
    QString show;
    QString host;

    static ShowSlot fromJson(const Json &object);

    // "06:00 – 10:00"
    QString timeRange() const;
    // 0 (Montag) to 6 (Sonntag), -1 for any other text.
    int weekdayIndex() const;
    int startMinutes() const;
    int endMinutes() const;
    // Minute of the week at which the slot starts, -1 when the day is unknown.
    int weekStart() const;
    // Minute of the week at which it ends (up to 11519 for a Sunday slot past midnight); -1 when
    // the day is unknown. An end not after the start lies on the next day.
    int weekEnd() const;
    // "HH:MM" (further ":SS" ignored) as minutes of the day; unreadable parts count 0, no range
    // check ("25:99" gives 1599).
    static int _minutes(const QString &text);
};

}  // namespace tamsel
