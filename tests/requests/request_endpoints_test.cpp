// The request endpoints end to end: the real HTTP client against a real server on 127.0.0.1, so
// what the server receives (the link as a query value, the posted bytes) is checked as sent.
#include "requests/request_service.h"

#include "platform/debug_log.h"

#include "await_task.h"
#include "local_http_server.h"
#include "test_printers.h"

#include <gtest/gtest.h>

#include <mutex>

namespace tamsel {
namespace {

using test::awaitTask;
using test::LocalHttpServer;

// Joins a RequestService to a local server. The tests register their route first and then call
// start(), so the route is in place before the first request.
class RequestEndpointsTest : public ::testing::Test {
protected:
    // What the server saw last; written on its thread, read after the call returned.
    struct Seen {
        // The handler runs on the server's thread and the test body on its own, so both take this
        // mutex around the strings.
        std::mutex mutex;
        std::string url;
        std::string body;
        std::string contentType;
    };

    // The order matters: the server is started before its base address is read, and the address is
    // in the settings before the service is built from them.
    void start(RequestTimeouts timeouts = {}) {
        server.start();
        LiveSettings settings = LiveSettings::defaults();
        settings.apiBase = server.base();
        service = std::make_unique<RequestService>(makeHttpClient(), settings, timeouts);
    }

    // Members are destroyed in reverse order, so the service goes first, while the server and the
    // log capture still exist.
    LogCapture log;
    LocalHttpServer server;
    // Shared because the handlers keep their own copy of the pointer. This member is destroyed
    // before the server, and the copies keep the strings alive for as long as the handlers exist.
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    std::unique_ptr<RequestService> service;
};

TEST_F(RequestEndpointsTest, TheLinkArrivesWholeAndTheAnswerIsRead) {
    server.server().Get("/fm/api/spotify", [s = seen](const httplib::Request &req, httplib::Response &res) {
        const std::string url = req.get_param_value("url");
        {
            // The inner block frees the lock as soon as the value is stored, before the answer is
            // put together.
            std::lock_guard lock(s->mutex);
            s->url = url;
        }
        // The answer is chosen by a word in the link: "spotify:track:missing" gets the JSON 404,
        // "spotify:track:html" the HTML one, and other links get the song. A new row that wants
        // the song must avoid both words.
        if (url.find("missing") != std::string::npos) {
            res.status = 404;
            res.set_content(R"({"error":"Track nicht gefunden"})", "application/json");
        } else if (url.find("html") != std::string::npos) {
            res.status = 404;
            res.set_content("<html><body>Not Found</body></html>", "text/html");
        } else {
            res.set_content(R"({"artist":"Die Ärzte","title":"Westerland 🎸"})", "application/json");
        }
    });
    start();
    struct Case {
        const char *why;
        const char *link;
        ResolveResult::Kind kind;
        const char *text;
    };
    // The first link is the hard one: an unescaped "#" would cut off the rest as a fragment, and a
    // bare "+" would reach the server as a space.
    const Case cases[] = {
        {"found, with ? & + and a space", "https://open.spotify.com/track/abc?si=a+b&x=1 2#frag",
         ResolveResult::resolved, "Geladen: Die Ärzte - Westerland 🎸"},
        {"404 with a JSON error", "spotify:track:missing", ResolveResult::refused, "Track nicht gefunden"},
        {"404 with HTML", "spotify:track:html", ResolveResult::refused, "Fehler (404)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const auto result = awaitTask(service->resolve(QString::fromUtf8(c.link)));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->kind, c.kind);
        EXPECT_EQ(result->message.text, QString::fromUtf8(c.text));
        // Taken after the answer has come and freed at the end of the round. Held during the next
        // resolve, it would block the handler that has to store the link.
        std::lock_guard lock(seen->mutex);
        EXPECT_EQ(seen->url, c.link);
    }
}

TEST_F(RequestEndpointsTest, ALookupWithoutAnswerEndsAtItsTimeOut) {
    server.stall("/fm/api/spotify");
    // The third time-out is the one for lookups. 300 ms keeps the test short, while the other two
    // stay at 10 and 8 seconds and so can't be what ends the call.
    start(RequestTimeouts{Millis(10000), Millis(8000), Millis(300)});
    const auto result = awaitTask(service->resolve(QStringLiteral("spotify:track:abc")));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, ResolveResult::failed);
    EXPECT_EQ(result->message.text, QStringLiteral("Verbindung fehlgeschlagen \u2013 bitte erneut versuchen"));
    // A lookup without an answer leaves one error line and no response line, since there is no
    // status or body to report.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Spotify resolve error: ")).size(), 1);
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("Spotify response: ")).isEmpty());
}

TEST_F(RequestEndpointsTest, ThePostedBodyArrivesAsUtf8Json) {
    server.server().Post("/fm/api/requests", [s = seen](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(s->mutex);
            s->body = req.body;
            s->contentType = req.get_header_value("Content-Type");
        }
        // submit counts 201 as success; a 200 here would make the result refused.
        res.status = 201;
        res.set_content(R"({"id":1})", "application/json");
    });
    start();
    // The artist has outer blanks that must go, the message is a null string that must become JSON
    // null, and the emoji needs four bytes in UTF-8.
    const RequestFields fields{QStringLiteral(" Die Ärzte "), QStringLiteral("Schrei nach Liebe 😀"),
                               QStringLiteral("Jörg"), QString(), QStringLiteral("spotify:track:abc")};
    const auto result = awaitTask(service->submit(fields));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, SubmitResult::sent);
    std::lock_guard lock(seen->mutex);
    // The whole header value is compared, so an added charset would fail here.
    EXPECT_EQ(seen->contentType, "application/json");
    EXPECT_EQ(
        seen->body,
        R"({"artist":"Die Ärzte","title":"Schrei nach Liebe 😀","requester":"Jörg","message":null,"spotifyUrl":"spotify:track:abc"})");
}

}  // namespace
}  // namespace tamsel
