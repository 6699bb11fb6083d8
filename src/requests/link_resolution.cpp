/*
 * Judges a pasted link, builds the address that looks it up and turns the answer into a result the
 * form can act on. checkLink() hands on the trimmed text, resolveUrl() puts it into the query, and
 * resolveResult() reads the reply: the transport error first, then the status, then the body.
 */
#include "requests/link_resolution.h"

#include "live/live_parse.h"

namespace tamsel {

namespace {

constexpr Argb kRed = 0xFFD32F2F;

QString fromStd(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A text member: absent or null gives "", a text gives itself, anything else is an error.
std::optional<QString> textMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    // Both cases give a text that is set but empty, so only a value of a wrong type, such as 7,
    // makes the whole answer fail.
    if (it == object.end() || it->is_null()) return QString();
    if (!it->is_string()) return std::nullopt;
    return fromStd(it->get_ref<const std::string &>());
}

ResolveResult failure(const QString &error) {
    ResolveResult r;
    r.kind = ResolveResult::failed;
    r.message = {QStringLiteral("Verbindung fehlgeschlagen \u2013 bitte erneut versuchen"), 0xFFF44336};
    r.logError = error;
    return r;
}

}  // namespace

LinkCheck checkLink(const QString &text) {
    const QString link = text.trimmed();
    if (link.isEmpty()) return {LinkCheck::blank, link};
    // contains() matches anywhere, so a link inside a shared sentence passes, while "spotify:"
    // must stand at the very start of the trimmed text.
    const bool isLink = link.contains(u"spotify.com") || link.startsWith(u"spotify:") || link.contains(u"open.spotify");
    return {isLink ? LinkCheck::accepted : LinkCheck::notLink, link};
}

RequestMessage refusalMessage() { return {QStringLiteral("Bitte gib einen gültigen Spotify-Link ein"), 0xFFF57C00}; }

QUrl resolveUrl(const LiveSettings &settings, const QString &link) {
    return withFormQuery(settings.apiUrl(QStringLiteral("/fm/api/spotify")), {{QStringLiteral("url"), link}});
}

ResolveResult resolveResult(const HttpResponse &response) {
    if (response.failed()) return failure(response.error);
    if (response.status != 200) {
        ResolveResult r;
        r.kind = ResolveResult::refused;
        r.message = {QStringLiteral("Fehler (%1)").arg(response.status), kRed};
        // The server's own text wins when the body is an object with a text "error".
        const Json doc = parseJson(response.body);
        // A body that is no JSON is no object either, so a 502 with an HTML page keeps "Fehler
        // (502)".
        if (doc.is_object()) {
            const auto it = doc.find("error");
            if (it != doc.end() && it->is_string()) r.message.text = fromStd(it->get_ref<const std::string &>());
        }
        return r;
    }
    QString parseError;
    const Json doc = parseJson(response.body, &parseError);
    // Tested before is_object(), so a broken body logs the parser's own error and not the plainer
    // text below.
    if (doc.is_discarded()) return failure(parseError);
    if (!doc.is_object()) return failure(QStringLiteral("answer is no JSON object"));
    const auto artist = textMember(doc, "artist");
    if (!artist) return failure(QStringLiteral("\"artist\" is no text"));
    const auto title = textMember(doc, "title");
    if (!title) return failure(QStringLiteral("\"title\" is no text"));
    ResolveResult r;
    r.kind = ResolveResult::resolved;
    r.artist = *artist;
    r.title = *title;
    r.message = {QStringLiteral("Geladen: ") + *artist + QStringLiteral(" - ") + *title, 0xFF00E676};
    return r;
}

}  // namespace tamsel
