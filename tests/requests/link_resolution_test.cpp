/*
 * Checks how pasted text becomes a song lookup, with plain function calls and no network.
 * checkLink sorts the text into blank, accepted or not a link and hands it back trimmed;
 * resolveUrl packs a link into one query parameter; resolveResult turns the HTTP answer into a
 * kind, artist, title, coloured message and optional log text. The tests take these steps one at a
 * time, and the tables name their rows so that a failure shows which input caused it.
 */
#include "requests/link_resolution.h"

#include "test_printers.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

TEST(LinkResolution, LinkTestsInOrder) {
    struct Case {
        const char *why;
        const char *text;
        LinkCheck::Kind kind;
        const char *link;
    };
    // The expected link is the input without its outer blanks in every row, also where the text is
    // refused. The last row holds "spotify" in its path but on another host, so a plain search for
    // that word would wrongly accept it.
    const Case cases[] = {
        {"empty", "", LinkCheck::blank, ""},
        {"blank", "  \t ", LinkCheck::blank, ""},
        {"web address", " https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=1 ", LinkCheck::accepted,
         "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=1"},
        {"URI without web address", "spotify:track:4uLU6hMCjMI75M1A2tKUQC", LinkCheck::accepted,
         "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {"web-player host alone", "open.spotify.link/abc", LinkCheck::accepted, "open.spotify.link/abc"},
        {"plain text", "Die Ärzte - Westerland", LinkCheck::notLink, "Die Ärzte - Westerland"},
        {"scheme compared case-sensitively", "Spotify:track:1", LinkCheck::notLink, "Spotify:track:1"},
        {"the name alone is no link", "https://example.com/spotify", LinkCheck::notLink, "https://example.com/spotify"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const LinkCheck check = checkLink(QString::fromUtf8(c.text));
        EXPECT_EQ(check.kind, c.kind);
        EXPECT_EQ(check.link, QString::fromUtf8(c.link));
    }
    EXPECT_EQ(refusalMessage(),
              (RequestMessage{QStringLiteral("Bitte gib einen gültigen Spotify-Link ein"), 0xFFF57C00}));
}

TEST(LinkResolution, LinkTravelsWholeAsAFormValue) {
    LiveSettings settings = LiveSettings::defaults();
    // The base ends in a slash and the expected address has just one before "fm", so joining must
    // not double it.
    settings.apiBase = QStringLiteral("https://api.example.test/");
    // The link holds characters that mean something in a query. An unescaped "&" would end the
    // value after "si=x" and turn "utm" into a second parameter.
    const QString link = QStringLiteral("https://open.spotify.com/track/abc?si=x&utm=a b");
    const QUrl url = resolveUrl(settings, link);
    // FullyEncoded shows the escapes as they are sent; the default form of toString may decode
    // some of them and hide a mistake.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral("https://api.example.test/fm/api/spotify"
                             "?url=https%3A%2F%2Fopen.spotify.com%2Ftrack%2Fabc%3Fsi%3Dx%26utm%3Da+b"));
    // Read back the way a server reads a form value: one parameter, "+" as a space.
    const QStringList pairs = url.query(QUrl::FullyEncoded).split(u'&');
    ASSERT_EQ(pairs.size(), 1);
    // The first four characters are "url=". "+" must become a space before the percent escapes are
    // decoded, because a real plus arrives as %2B and would otherwise turn into a space too.
    const QByteArray value = pairs[0].mid(4).toLatin1().replace('+', ' ');
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(value)), link);
}

TEST(LinkResolution, AnswersMapToFillLockOrUnlock) {
    using K = ResolveResult::Kind;
    const Argb green = 0xFF00E676, red = 0xFFD32F2F, failRed = 0xFFF44336;
    const char *failText = "Verbindung fehlgeschlagen \u2013 bitte erneut versuchen";
    struct Case {
        const char *why;
        HttpResponse response;
        K kind;
        const char *artist;
        const char *title;
        const char *text;
        Argb color;
        bool logged;
    };
    // A missing and a null artist both read as empty text, which leaves two blanks in "Geladen:  -
    // T". A 404 or 500 without a readable error text falls back to its number, as in "Fehler
    // (404)". A 200 whose body can't be used counts as failed and is logged, just like no answer
    // at all.
    const Case cases[] = {
        {"200 with both", HttpResponse::answer(200, QStringLiteral(R"({"artist":"Nena","title":"99 Luftballons"})")),
         K::resolved, "Nena", "99 Luftballons", "Geladen: Nena - 99 Luftballons", green, false},
        {"200 without artist", HttpResponse::answer(200, QStringLiteral(R"({"title":"Atemlos"})")), K::resolved, "",
         "Atemlos", "Geladen:  - Atemlos", green, false},
        {"200 with null artist", HttpResponse::answer(200, QStringLiteral(R"({"artist":null,"title":"T"})")),
         K::resolved, "", "T", "Geladen:  - T", green, false},
        {"404 with a JSON error", HttpResponse::answer(404, QStringLiteral(R"({"error":"Track nicht gefunden"})")),
         K::refused, "", "", "Track nicht gefunden", red, false},
        {"404 with HTML", HttpResponse::answer(404, QStringLiteral("<html>Not Found</html>"), "text/html"), K::refused,
         "", "", "Fehler (404)", red, false},
        {"error that is no text", HttpResponse::answer(500, QStringLiteral(R"({"error":["x"]})")), K::refused, "", "",
         "Fehler (500)", red, false},
        {"a 200 array", HttpResponse::answer(200, QStringLiteral(R"(["Nena"])")), K::failed, "", "", failText, failRed,
         true},
        {"a 200 HTML page", HttpResponse::answer(200, QStringLiteral("<html>"), "text/html"), K::failed, "", "",
         failText, failRed, true},
        {"an artist that is no text", HttpResponse::answer(200, QStringLiteral(R"({"artist":5,"title":"T"})")),
         K::failed, "", "", failText, failRed, true},
        {"time-out", HttpResponse::failure(QStringLiteral("time-out after 15000 ms")), K::failed, "", "", failText,
         failRed, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const ResolveResult r = resolveResult(c.response);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(r.title, QString::fromUtf8(c.title));
        EXPECT_EQ(r.message, (RequestMessage{QString::fromUtf8(c.text), c.color}));
        // The rows check just whether there is a log text; the check after the loop shows that the
        // client's failure text is passed on unchanged.
        EXPECT_EQ(r.logError.has_value(), c.logged);
    }
    EXPECT_EQ(resolveResult(HttpResponse::failure(QStringLiteral("connection refused"))).logError,
              QStringLiteral("connection refused"));
}

}  // namespace
}  // namespace tamsel
