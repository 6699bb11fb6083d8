/*
 * Checks the three calls of RequestService, submit, load and resolve, against a fake HTTP client
 * that hands back a prepared answer and records what it was sent. The tests set the answer, await
 * the returned task and then look at the result, the recorded request and the log lines. Client
 * and log live as long as one test, so tables that check the log clear it before each call and
 * look at the newest request with back(). The last tests cover where long answers are read and
 * what happens when the service goes away during a call.
 */
#include "requests/request_service.h"

#include "await_task.h"
#include "platform/debug_log.h"
#include "platform/fake_http_client.h"
#include "platform/worker.h"
#include "test_printers.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

using test::awaitTask;

// The service is built without time-outs of its own, so the limits seen in these tests are the
// defaults: 10 seconds for submit, 8 for load and 15 for resolve.
class RequestServiceTest : public ::testing::Test {
protected:
    // The client and the settings are members with initial values and exist before this body runs.
    // The address has to be set before the settings are passed on.
    RequestServiceTest() {
        settings.apiBase = QStringLiteral("https://api.example.test");
        service = std::make_unique<RequestService>(http, settings);
    }
    // The answer is captured by value because the responder is called later, after this function
    // has returned. It serves every request until the next answer() replaces it.
    void answer(HttpResponse response) {
        http->setResponder([response](const HttpRequest &) { return response; });
    }

    // Shared with the service, so a test can still steer the client and read its requests after
    // the service is gone.
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    LiveSettings settings = LiveSettings::defaults();
    std::unique_ptr<RequestService> service;
    LogCapture log;
};

TEST_F(RequestServiceTest, SubmitPostsTheBodyAsJsonWithinTenSeconds) {
    answer(HttpResponse::answer(201, QStringLiteral(R"({"id":1})")));
    const RequestFields fields{QStringLiteral(" Nena "), QStringLiteral("99 Luftballons"), QStringLiteral("Jörg"),
                               QString(), QString()};
    const auto result = awaitTask(service->submit(fields));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, SubmitResult::sent);
    // Proves that one submit sends one request, and protects the index below.
    ASSERT_EQ(http->requests().size(), 1u);
    const HttpRequest &request = http->requests()[0];
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.url.toString(), QStringLiteral("https://api.example.test/fm/api/requests"));
    ASSERT_EQ(request.headers.size(), 1);
    EXPECT_EQ(request.headers[0].first, QByteArray("Content-Type"));
    EXPECT_EQ(request.headers[0].second, QByteArray("application/json"));
    // This test cares that the body is passed on unchanged; what requestBody writes is spelled out
    // in the form tests.
    EXPECT_EQ(request.body, requestBody(fields));
    EXPECT_EQ(request.timeout, Millis(10000));
    // A request that went through leaves no trace in the log.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(RequestServiceTest, SubmitLogsOnlyFailures) {
    struct Case {
        const char *why;
        HttpResponse response;
        QStringList lines;
    };
    // A refusal is an answer for the user and stays out of the log; a missing answer is logged
    // with the client's text after a fixed prefix.
    const Case cases[] = {
        {"a refusal with the server's text is not logged",
         HttpResponse::answer(400, QStringLiteral(R"({"error":"Name fehlt"})")),
         {}},
        {"no answer in time",
         HttpResponse::failure(QStringLiteral("time-out after 10000 ms")),
         {QStringLiteral("Submit request error: time-out after 10000 ms")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Without this the lines of the row before would be compared as well.
        log.clear();
        answer(c.response);
        // The empty form is sent all the same: submit does not check the fields, so a caller has
        // to run validateForm first.
        ASSERT_TRUE(awaitTask(service->submit(RequestFields{})));
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST_F(RequestServiceTest, LoadReplacesOnlyOnAnArrayAndLogsOnlyFailures) {
    struct Case {
        const char *why;
        HttpResponse response;
        int records;  // -1: the list stays
        bool logged;
    };
    // The 7 in the first array is skipped, which leaves two records. The 503 and the broken 200
    // have the same body, but just the 200 is logged: with another status the body is not read as
    // a list.
    const Case cases[] = {
        {"an array", HttpResponse::answer(200, QStringLiteral(R"([{"artist":"A"},7,{"artist":"B"}])")), 2, false},
        {"an empty array", HttpResponse::answer(200, QStringLiteral("[]")), 0, false},
        {"an object", HttpResponse::answer(200, QStringLiteral(R"({"requests":[]})")), -1, false},
        {"another status", HttpResponse::answer(503, QStringLiteral("<html>"), "text/html"), -1, false},
        {"a 200 body that is no JSON", HttpResponse::answer(200, QStringLiteral("<html>"), "text/html"), -1, true},
        {"no answer", HttpResponse::failure(QStringLiteral("connection refused")), -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        answer(c.response);
        const auto result = awaitTask(service->load());
        ASSERT_TRUE(result);
        // There are two layers here: the outer one says that the call finished, the inner one
        // whether there is a new list. An empty array gives 0 and a kept list gives -1, so the two
        // can't be mixed up.
        EXPECT_EQ(result->has_value() ? int((*result)->size()) : -1, c.records);
        // An ASSERT, because the next step reads the first line.
        ASSERT_EQ(log.lines().size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Load requests error: "))) << log.lines()[0];
        }
    }
    // These checks look at what the last row left behind. The log holds its one line because it is
    // cleared at the start of a round, so the refused connection has to stay the last row.
    EXPECT_EQ(http->requests().back().timeout, Millis(8000));
    EXPECT_EQ(http->requests().back().method, QByteArray("GET"));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Load requests error: connection refused")});
}

TEST_F(RequestServiceTest, ResolveLogsTheAddressAndTheAnswer) {
    const QString link = QStringLiteral("https://open.spotify.com/track/abc?si=1&x=2");
    // The "&x=2" of the link appears as %26x%3D2, which keeps it inside the one url parameter. The
    // same text is expected in the log and in the request.
    const QString address = QStringLiteral(
        "https://api.example.test/fm/api/spotify?url=https%3A%2F%2Fopen.spotify.com%2Ftrack%2Fabc%3Fsi%3D1%26x%3D2");
    struct Case {
        const char *why;
        HttpResponse response;
        ResolveResult::Kind kind;
        QStringList lines;
    };
    // The address is logged first in all three rows. After it comes either the status with the
    // whole body, also for a 404, or the error when there was no answer.
    const Case cases[] = {
        {"found",
         HttpResponse::answer(200, QStringLiteral(R"({"artist":"Nena","title":"Irgendwie"})")),
         ResolveResult::resolved,
         {QStringLiteral("Spotify resolve: ") + address,
          QStringLiteral(R"(Spotify response: 200 {"artist":"Nena","title":"Irgendwie"})")}},
        {"not found",
         HttpResponse::answer(404, QStringLiteral(R"({"error":"Nicht gefunden"})")),
         ResolveResult::refused,
         {QStringLiteral("Spotify resolve: ") + address,
          QStringLiteral(R"(Spotify response: 404 {"error":"Nicht gefunden"})")}},
        {"no answer",
         HttpResponse::failure(QStringLiteral("time-out after 15000 ms")),
         ResolveResult::failed,
         {QStringLiteral("Spotify resolve: ") + address,
          QStringLiteral("Spotify resolve error: time-out after 15000 ms")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        answer(c.response);
        const auto result = awaitTask(service->resolve(link));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->kind, c.kind);
        // Comparing the whole list also fixes the order of the lines and rules out extra ones.
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(http->requests().back().url.toString(QUrl::FullyEncoded), address);
        EXPECT_EQ(http->requests().back().timeout, Millis(15000));
    }
}

TEST_F(RequestServiceTest, LongAnswersToALinkAndASubmitAreReadOnTheWorker) {
    // An answer that arrives at once is read before the call returns when short; a long one is
    // handed to the worker, so the call is still waiting when it returns.
    const QString longText(kReadHereBelow, u'x');
    const QString link = QStringLiteral("https://open.spotify.com/track/abc");
    struct Case {
        const char *why;
        bool submit;
        HttpResponse response;
        bool handedOver;
        QString message;
    };
    const Case cases[] = {
        {"a short link answer", false, HttpResponse::answer(200, QStringLiteral(R"({"artist":"A","title":"T"})")),
         false, QStringLiteral("Geladen: A - T")},
        {"a long link answer", false,
         HttpResponse::answer(200,
                              QStringLiteral(R"({"artist":"A","title":"T","x":")") + longText + QStringLiteral("\"}")),
         true, QStringLiteral("Geladen: A - T")},
        {"a long refusal of a link", false,
         HttpResponse::answer(404,
                              QStringLiteral(R"({"error":"Nicht gefunden","x":")") + longText + QStringLiteral("\"}")),
         true, QStringLiteral("Nicht gefunden")},
        {"a short refusal of a request", true, HttpResponse::answer(400, QStringLiteral(R"({"error":"Name fehlt"})")),
         false, QStringLiteral("Name fehlt")},
        {"a long refusal of a request", true,
         HttpResponse::answer(400, QStringLiteral(R"({"error":"Name fehlt","x":")") + longText + QStringLiteral("\"}")),
         true, QStringLiteral("Name fehlt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        answer(c.response);
        QString message;
        if (c.submit) {
            auto task = service->submit(RequestFields{});
            // Has to be asked before awaitTask, which takes the task over and waits for its end.
            // The fake client answers at once here, so a task that isn't ready is waiting for the
            // worker and not for the network.
            EXPECT_EQ(!task.isReady(), c.handedOver);
            const auto result = awaitTask(std::move(task));
            ASSERT_TRUE(result);
            message = result->message.text;
        } else {
            auto task = service->resolve(link);
            EXPECT_EQ(!task.isReady(), c.handedOver);
            const auto result = awaitTask(std::move(task));
            ASSERT_TRUE(result);
            message = result->message.text;
        }
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(RequestServiceTest, ACallOutlivesTheServiceThatStartedIt) {
    // Holding keeps the request open. Otherwise this short answer would be read before submit
    // returns, and nothing would be left running when the service is destroyed.
    http->hold(true);
    answer(HttpResponse::answer(201, QString()));
    auto task = service->submit(RequestFields{});
    // From here on the call has to manage without the service object, so it must own whatever it
    // still needs, such as the client.
    service.reset();
    // One pending request shows that destroying the service did not cancel it, and makes index 0
    // below valid.
    ASSERT_EQ(http->pendingCount(), 1);
    http->completeWithResponder(0);
    const auto result = awaitTask(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, SubmitResult::sent);
}

}  // namespace
}  // namespace tamsel
