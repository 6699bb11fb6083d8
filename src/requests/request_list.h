#pragma once
// The list of recent song requests: one record per request as the API server delivers it, the
// status chip of a record, the relative time text ("vor 5 Min.") and the heading of the list.
//
// Records are read tolerantly: every value is taken as its text form (a number 7 reads "7"), an
// absent or null value gives the default, and an element of the list that is no object is skipped.
// Nothing here throws. Thread: any (plain values and pure functions).

#include "live/live_parse.h"
#include "live/records.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tamsel {

// A colour as ARGB, the same value as a QRgb.
using Argb = quint32;

// One song request of the list.
struct SongRequest {
    QString status = QStringLiteral("pending");  // "pending", "approved", "denied" or "played"
    QString artist;
    QString title;
    QString requester;
    QString message;
    QString createdAt;  // ISO 8601 date-time text, as sent

    static SongRequest fromJson(const Json &object);
    bool operator==(const SongRequest &) const = default;
};

// The label and colour of a request's status. Compared exactly, case-sensitive: anything but
// "approved", "denied" and "played" is pending ("Ausstehend", orange).
struct StatusChip {
    QString label;
    Argb color;
};
StatusChip statusChip(const QString &status);

// "createdAt" as a local date-time: a time with a zone designator is converted to local time, one
// without is taken as local time. None when the text does not read.
std::optional<QDateTime> parseCreatedAt(const QString &text);

// How long ago createdAt lies before now: "gerade eben" under one minute (and for a time in the
// future), "vor n Min." under an hour, "vor n Std." under a day, else "vor n Tagen"; each count cut
// towards zero. None for an empty or unreadable text.
std::optional<QString> relativeTime(const QString &createdAt, const QDateTime &now);

// At most this many request cards are shown; the heading still counts every record.
inline constexpr int kMaxRequestCards = 50;

// The server takes messages of at most 500 characters; a longer one (a broken or hostile answer) is
// shown cut to that length with "…", so laying it out costs no more than a real message does.
inline constexpr qsizetype kMaxShownMessage = 500;
QString shownMessage(const QString &message);

// "Requests (n)".
QString requestsHeading(qsizetype count);

// The body of the request list: ok with the records of a JSON array (elements that are no object
// skipped), ignored for JSON of another shape (the list stays as it is), failed for a text that is
// no JSON.
ParseResult<std::vector<SongRequest>> parseRequests(const QString &body);

}  // namespace tamsel
