/*
 * Turns JSON values into plain records and derives display texts, track keys and minutes of the
 * week from them. The fromJson functions fetch fields through member(), which gives a JSON null
 * for whatever is absent, and convert them with asStr, cleanStr or countOf, so one bad field falls
 * back to its default without affecting the rest. Status texts also pass the placeholder filter,
 * while station and programme texts are merely trimmed. parseInteger serves both numbers sent as
 * text and the pieces of a slot's times.
 */
#include "live/records.h"

#include "live/settings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamsel {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Optional sign, then decimal digits, or hexadecimal digits after "0x"; nullopt when it does not
// read or leaves the 64-bit range.
std::optional<std::int64_t> parseInteger(const QString &text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // The prefix is looked for after the sign, so "-0x1F" reads as -31. A lone "0" stays decimal.
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Stops "", "+" and "0x", which have no digits.
    if (i >= text.size()) return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // Tested before multiplying, since signed overflow is undefined. With value
        // -922337203685477580 in base 10, a digit 8 gives exactly the minimum and passes; for a
        // digit 9 the bound is -922337203685477579 and the text is refused.
        if (value < (kMin + digit) / base) return std::nullopt;
        value = value * base - digit;
    }
    if (negative) return value;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus is out of
    // range and must not be negated.
    if (value == kMin) return std::nullopt;
    return -value;
}

template <class J>
std::int64_t asIntImpl(const J &value) {
    switch (value.type()) {
        case nlohmann::detail::value_t::number_integer:
            return value.template get<std::int64_t>();
        case nlohmann::detail::value_t::number_unsigned: {
            const auto u = value.template get<std::uint64_t>();
            // Values above the signed maximum are clamped, as the cast would otherwise turn them
            // negative.
            return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
        }
        case nlohmann::detail::value_t::number_float: {
            const double d = std::round(value.template get<double>());  // halves away from zero
            // Must precede the cast: NaN fails both comparisons below, and converting it to an
            // integer is undefined.
            if (std::isnan(d)) return 0;
            // As a double this literal is 2 to the power 63, one above kMax, so >= catches all
            // values too large for the cast.
            if (d >= 9223372036854775807.0) return kMax;
            if (d <= -9223372036854775808.0) return kMin;
            return static_cast<std::int64_t>(d);
        }
        case nlohmann::detail::value_t::string: {
            const auto &s = value.template get_ref<const std::string &>();
            // The whole text must read: " 42 " gives 42, but "7.5" gives 0 because the point is no
            // digit.
            return parseInteger(QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed()).value_or(0);
        }
        // Null, booleans, arrays and objects end here, so true counts 0, not 1.
        default:
            return 0;
    }
}

template <class J>
QString asStrImpl(const J &value) {
    // Handled before dump(), which would give the text "null".
    if (value.is_null()) return {};
    if (value.is_string()) {
        const auto &s = value.template get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
    }
    // With the replace handler, invalid UTF-8 inside a nested text becomes replacement characters;
    // the default handler would throw.
    const std::string text = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return QString::fromStdString(text).trimmed();
}

// A member of an object, or null when the value is no object or lacks the key.
const Json &member(const Json &object, const char *key) {
    // Static, because a reference to it is returned. In the other case the reference points into
    // the object and lasts no longer than that.
    static const Json null;
    if (!object.is_object()) return null;
    // find() is used because operator[] on a const object requires the key to exist.
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// An absent field runs through as null, then "", then junk, and so ends as none.
std::optional<QString> cleanStr(const Json &object, const char *key) { return clean(asStr(member(object, key))); }

const QString kEnDash = QStringLiteral(" \u2013 ");

// A count from the stream server; a negative or absurdly large one (a broken or hostile server) is
// unknown, as a missing one is.
std::int64_t countOf(const Json &object, const char *key, std::int64_t max) {
    const std::int64_t value = asInt(member(object, key));
    // Zero replaces an outlier instead of the nearest limit: 9,999,999 listeners stay, while
    // 10,000,000 and -1 both give 0. A number that asInt clamped to the 64-bit maximum falls out
    // here too.
    return value < 0 || value > max ? 0 : value;
}

}  // namespace

std::int64_t asInt(const Json &value) { return asIntImpl(value); }
QString asStr(const Json &value) { return asStrImpl(value); }

bool isJunk(const QString &text) {
    const QString t = text.toLower().trimmed();
    // Whole texts are compared, so "Unknown" is junk but "Unknown Artist" is not.
    return t.isEmpty() || t == u"unknown" || t == u"unspecified description" || t == u"stream name" ||
           t == u"various" || t == u"no title" || t == u"null";
}

std::optional<QString> clean(const QString &text) {
    if (isJunk(text)) return std::nullopt;
    // Returns the text as passed, not the trimmed form that was judged.
    return text;
}

Availability availabilityFromText(const QString &text) {
    const QString t = text.trimmed();
    // Case counts here, unlike in isJunk: "Available" gives unknown.
    if (t == u"available") return Availability::available;
    if (t == u"coming_soon") return Availability::comingSoon;
    if (t == u"maintenance") return Availability::maintenance;
    return Availability::unknown;
}

// ---- Station -------------------------------------------------------------------------------------

Station Station::fromJson(const Json &object) {
    // No field is mandatory: an empty object gives a station with empty texts and unknown
    // availability.
    Station s;
    s.id = asStr(member(object, "id"));
    s.name = asStr(member(object, "name"));
    s.genre = asStr(member(object, "genre"));
    s.availability = availabilityFromText(asStr(member(object, "availability")));
    s.streamUrl = asStr(member(object, "streamUrl"));
    return s;
}

// ---- LiveStatus ----------------------------------------------------------------------------------

LiveStatus LiveStatus::fromJson(const Json &object) {
    LiveStatus s;
    s.streamTitle = cleanStr(object, "stream_title");
    s.artist = cleanStr(object, "artist");
    s.title = cleanStr(object, "title");
    s.listeners = countOf(object, "listeners", kMaxListeners);
    s.listenersPeak = countOf(object, "listeners_peak", kMaxListeners);
    s.bitrate = countOf(object, "bitrate", kMaxBitrate);
    s.samplerate = countOf(object, "samplerate", kMaxSamplerate);
    s.channels = countOf(object, "channels", kMaxChannels);
    s.serverType = cleanStr(object, "server_type");
    return s;
}

std::optional<QString> LiveStatus::display() const {
    // An artist without a title is not shown; the stream title takes over if there is one.
    if (artist && title) return *artist + kEnDash + *title;
    if (title) return title;
    if (streamTitle) return streamTitle;
    return std::nullopt;
}

QString LiveStatus::formatLabel() const {
    QStringList parts;
    if (serverType) {
        // "audio/mpeg" gives MP3, "audio/aac" gives AAC. Without a slash lastIndexOf returns -1,
        // so mid(0) takes the whole text.
        if (serverType->contains(u"mpeg"))
            parts << QStringLiteral("MP3");
        else
            parts << serverType->mid(serverType->lastIndexOf(u'/') + 1).toUpper();
    }
    if (bitrate > 0) parts << QString::number(bitrate) + QStringLiteral(" kbps");
    // Other counts, such as 0 for unknown or 6, add no part.
    if (channels == 2)
        parts << QStringLiteral("Stereo");
    else if (channels == 1)
        parts << QStringLiteral("Mono");
    return parts.join(QStringLiteral(" \u00B7 "));
}

// ---- TrackPlay -----------------------------------------------------------------------------------

QString TrackPlay::label() const { return artist ? *artist + kEnDash + title : title; }

QString TrackPlay::shareText() const { return shareText(liveSettings().webUrl); }

QString TrackPlay::shareText(const QString &webUrl) const {
    return label() + QStringLiteral(" \u2013 gerade auf Tamsel FM geh\u00F6rt \U0001F3A7 ") + webUrl;
}

std::chrono::milliseconds TrackPlay::heardFor() const {
    // msecsTo gives 0 when either time is invalid, and a negative span if lastHeard is the earlier
    // one.
    return std::chrono::milliseconds(firstHeard.msecsTo(lastHeard));
}

QString TrackPlay::key() const { return keyOf(artist, title); }

QString TrackPlay::keyOf(const std::optional<QString> &artist, const QString &title) {
    // simplified() trims and folds every run of Unicode white space (no-break space included).
    return artist.value_or(QString()).toLower().simplified() + u'|' + title.toLower().simplified();
}

// ---- ShowSlot ------------------------------------------------------------------------------------

ShowSlot ShowSlot::fromJson(const Json &object) {
    // Day and times are stored as text without a check; weekdayIndex and _minutes interpret them
    // when asked.
    ShowSlot s;
    s.day = asStr(member(object, "day"));
    s.timeStart = asStr(member(object, "timeStart"));
    s.timeEnd = asStr(member(object, "timeEnd"));
    s.show = asStr(member(object, "show"));
    s.host = asStr(member(object, "host"));
    return s;
}

QString ShowSlot::timeRange() const { return timeStart + kEnDash + timeEnd; }

int ShowSlot::weekdayIndex() const {
    static const QString days[] = {QStringLiteral("Montag"),     QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                                   QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),  QStringLiteral("Samstag"),
                                   QStringLiteral("Sonntag")};
    // The match is exact, so "montag" or an abbreviation gives -1.
    for (int i = 0; i < 7; ++i)
        if (day == days[i]) return i;
    return -1;
}

int ShowSlot::startMinutes() const { return _minutes(timeStart); }
int ShowSlot::endMinutes() const { return _minutes(timeEnd); }

int ShowSlot::weekStart() const {
    const int d = weekdayIndex();
    // Dienstag 06:30 gives 1 * 1440 + 390 = 1830. The unknown day is caught first, as its -1 would
    // otherwise enter the product.
    return d < 0 ? -1 : d * 1440 + startMinutes();
}

int ShowSlot::weekEnd() const {
    const int d = weekdayIndex();
    if (d < 0) return -1;
    const int start = startMinutes();
    const int end = endMinutes();
    // Freitag 22:00 to 02:00 gives 4 * 1440 + 120 + 1440 = 7320, which is Samstag 02:00. Equal
    // times make a slot of 24 hours. A Sonntag slot past midnight goes beyond 10080 and is not
    // wrapped to the start of the week.
    return d * 1440 + end + (start < end ? 0 : 1440);
}

int ShowSlot::_minutes(const QString &text) {
    const QStringList pieces = text.split(u':');
    // A text without a colon, such as "6", counts as midnight and not as six o'clock.
    if (pieces.size() < 2) return 0;
    const auto read = [](const QString &piece) {
        const std::int64_t v = parseInteger(piece.trimmed()).value_or(0);
        // Keep absurd inputs inside int arithmetic; real times are far below this.
        return static_cast<int>(std::clamp<std::int64_t>(v, -1000000, 1000000));
    };
    // "06:05" gives 365. At the clamp limits the result is 61,000,000 either way of zero, which
    // leaves room in a 32-bit int for the week offset added by weekStart and weekEnd.
    return read(pieces[0]) * 60 + read(pieces[1]);
}

}  // namespace tamsel
