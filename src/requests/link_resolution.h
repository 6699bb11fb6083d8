#pragma once
// Turning a pasted music-service link into artist and title, without widgets: which texts count as
// a link, the address of the lookup on the API server, and what its answer means for the form.
//
// Thread: any (plain values and pure functions).

#include "live/settings.h"
#include "platform/http_client.h"
#include "requests/request_form.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tamsel {

// The link field's text, trimmed, judged before anything is sent.
struct LinkCheck {
    enum Kind {
        blank,     // nothing typed: stop without a message
        notLink,   // refused with refusalMessage()
        accepted,  // worth asking the server
    };
    Kind kind = blank;
    QString link;  // the trimmed text
};
// A link when, tested in this order, it holds the service's web domain, starts with its URI scheme
// "spotify:", or holds the start of its web-player host. Case-sensitive.
LinkCheck checkLink(const QString &text);
// "Bitte gib einen gültigen Spotify-Link ein" on orange.
RequestMessage refusalMessage();

// The lookup address: "/fm/api/spotify" on the API server with the link as the form-encoded query
// value "url", so a link holding "?" or "&" arrives whole.
QUrl resolveUrl(const LiveSettings &settings, const QString &link);

// What the lookup's answer means.
struct ResolveResult {
    enum Kind {
        resolved,  // 200: fill the non-empty values below, then lock artist and title
        refused,   // another status: unlock, show the message
        failed,    // no answer or an unreadable 200 body: unlock, show the message, log
    };
    Kind kind = failed;
    QString artist;  // as answered; empty when absent or null (leave the field as it is)
    QString title;
    RequestMessage message;
    std::optional<QString> logError;  // the error text after "Spotify resolve error: "
};
ResolveResult resolveResult(const HttpResponse &response);

inline const QString kResolveLogContext = QStringLiteral("Spotify resolve error: ");

}  // namespace tamsel
