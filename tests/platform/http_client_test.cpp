#include "platform/http_client.h"

#include "await_task.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <QSslSocket>
#include <QTcpServer>
#include <atomic>
#include <map>
#include <thread>

#include <zlib.h>

namespace tamsel {
namespace {

using test::awaitTask;
using test::LocalHttpServer;

TEST(DecodeBody, FollowsTheContentTypeCharsetRule) {
    const QByteArray utf8 = QStringLiteral("Gr\u00FC\u00DFe \u2013 \U0001F3A7").toUtf8();
    const QByteArray latin1 = QByteArray(
        "Gr\xFC\xDF"
        "e");
    struct Case {
        const char *contentType;
        QByteArray body;
        QString expected;
    };
    const Case cases[] = {
        {"application/json", utf8, QStringLiteral("Gr\u00FC\u00DFe \u2013 \U0001F3A7")},
        {"Application/JSON", utf8, QStringLiteral("Gr\u00FC\u00DFe \u2013 \U0001F3A7")},
        {"application/json; charset=utf-8", utf8, QStringLiteral("Gr\u00FC\u00DFe \u2013 \U0001F3A7")},
        {"text/plain; charset=\"UTF-8\"", utf8, QStringLiteral("Gr\u00FC\u00DFe \u2013 \U0001F3A7")},
        {"application/json; charset=iso-8859-1", latin1, QStringLiteral("Gr\u00FC\u00DFe")},
        // Without a charset anything but application/json is Latin-1, also no content type at all.
        {"text/plain", latin1, QStringLiteral("Gr\u00FC\u00DFe")},
        {"", latin1, QStringLiteral("Gr\u00FC\u00DFe")},
        {"text/json", QByteArray("\xC3\xBC"), QStringLiteral("\u00C3\u00BC")},
        // A charset nobody knows falls back to Latin-1.
        {"application/json; charset=x-unheard-of", latin1, QStringLiteral("Gr\u00FC\u00DFe")},
        // Invalid UTF-8 never fails; the broken bytes become replacement characters.
        {"application/json",
         QByteArray("a\xFF"
                    "b"),
         QStringLiteral("a\uFFFDb")},
    };
    for (const auto &c : cases) EXPECT_EQ(decodeBody(c.body, c.contentType), c.expected) << c.contentType;
}

TEST(FormQuery, EncodesValuesAsFormValues) {
    const QUrl url = withFormQuery(QUrl("http://x/fm/api/spotify?a=1"),
                                   {{"url", "https://open.example/track/1?si=a b&c=d+e"}, {"city", "K\u00F6ln"}});
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              "http://x/fm/api/spotify?a=1&url=https%3A%2F%2Fopen.example%2Ftrack%2F1%3Fsi%3Da+b%26c%3Dd%2Be"
              "&city=K%C3%B6ln");
}

class HttpClientTest : public ::testing::Test {
protected:
    LocalHttpServer server;
    std::shared_ptr<HttpClient> client = makeHttpClient();
};

TEST_F(HttpClientTest, GetGivesStatusAndDecodedBodyAlsoForErrorStatuses) {
    server.reply("/ok", 200, QStringLiteral("{\"t\":\"\u00E4\"}").toUtf8().toStdString());
    server.reply("/down", 503, "busy", "text/plain");
    server.start();

    const auto ok = awaitTask(client->get(server.url("/ok"), Millis(5000)));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->failed()) << ok->error.toStdString();
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, QStringLiteral("{\"t\":\"\u00E4\"}"));

    const auto down = awaitTask(client->get(server.url("/down"), Millis(5000)));
    ASSERT_TRUE(down);
    EXPECT_FALSE(down->failed());
    EXPECT_EQ(down->status, 503);
    EXPECT_EQ(down->body, "busy");
}

TEST_F(HttpClientTest, QueryValuesArriveIntactAndPostCarriesBodyAndContentType) {
    std::string seenTarget, seenValue, seenBody, seenType, seenConnection;
    server.server().Get("/q", [&](const httplib::Request &req, httplib::Response &res) {
        seenTarget = req.target;
        seenValue = req.get_param_value("url");
        seenConnection = req.get_header_value("Connection");
        res.set_content("{}", "application/json");
    });
    server.server().Post("/p", [&](const httplib::Request &req, httplib::Response &res) {
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        res.status = 201;
    });
    server.start();

    const QString value = QStringLiteral("a b&c=d+e/\u00FC");
    const auto got = awaitTask(client->get(server.url("/q"), Millis(5000), {{"url", value}}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(QString::fromStdString(seenValue), value);
    EXPECT_EQ(seenTarget, "/q?url=a+b%26c%3Dd%2Be%2F%C3%BC");
    EXPECT_EQ(seenConnection, "close");

    const auto posted =
        awaitTask(client->post(server.url("/p"), "{\"artist\":\"A\"}", "application/json", Millis(5000)));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201);
    EXPECT_EQ(seenBody, "{\"artist\":\"A\"}");
    EXPECT_EQ(seenType, "application/json");
}

TEST_F(HttpClientTest, TimeOutAbandonsTheWait) {
    server.stall("/slow");
    server.reply("/after", 200, "[]");
    server.start();
    const auto got = awaitTask(client->get(server.url("/slow"), Millis(150)));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->failed());
    EXPECT_EQ(got->error, "time-out after 150 ms");
    EXPECT_EQ(got->status, 0);
    // The abandoned request's late answer goes nowhere; the client stays usable.
    server.release();
    const auto after = awaitTask(client->get(server.url("/after"), Millis(5000)));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body, "[]");
}

TEST_F(HttpClientTest, ABodyOverTheLimitIsAFailureWhetherAnnouncedOrNot) {
    const std::string body(1000, 'x');
    server.reply("/sized", 200, body);
    // Chunked: no length is announced, the limit is found while reading.
    server.server().Get("/chunked", [body](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("application/json", [body](std::size_t, httplib::DataSink &sink) {
            sink.write(body.data(), body.size());
            sink.done();
            return true;
        });
    });
    server.start();
    struct Case {
        const char *why;
        const char *path;
        qint64 limit;
        bool fails;
    };
    const Case cases[] = {
        {"a body exactly at the limit is an answer", "/sized", 1000, false},
        {"an announced length over the limit", "/sized", 999, true},
        {"a chunked body that grows over the limit", "/chunked", 999, true},
        {"a chunked body within the limit", "/chunked", 1000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        HttpRequest request;
        request.url = server.url(QString::fromLatin1(c.path));
        request.timeout = Millis(5000);
        request.maxBodyBytes = c.limit;
        const auto got = awaitTask(client->send(request));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->failed(), c.fails) << got->error.toStdString();
        if (c.fails) {
            EXPECT_EQ(got->error, QStringLiteral("answer longer than %1 bytes").arg(c.limit));
        } else {
            EXPECT_EQ(got->body.size(), 1000);
        }
    }
}

// gzip of the bytes, as a server sends them with "Content-Encoding: gzip".
std::string gzip(const std::string &plain) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, uLong(plain.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Bytes that do not compress.
std::string noise(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char &c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}

// A compressed answer is read as its decompressed bytes; one that does not decompress is a failed
// request, never an empty or raw body with the status; and the limit holds for the decompressed
// size, so a small bomb cannot fill the memory.
TEST_F(HttpClientTest, ACompressedAnswerThatDoesNotDecompressOrGrowsOverTheLimitIsAFailure) {
    const std::map<std::string, std::string> bodies = {
        {"/good", gzip(R"({"ok":1})")},
        {"/not-gzip", "{\"plain\": \"text sent as gzip\"}"},
        {"/cut", gzip(noise(100000)).substr(0, 50000)},
        {"/bomb", gzip(std::string(16 * 1024 * 1024, '0'))},  // 16 MiB in about 16 KB
        {"/large", gzip(std::string(3 * 1024 * 1024, 'b'))},  // ratio far below a bomb's
    };
    for (const auto &[path, bytes] : bodies) {
        server.server().Get(path, [bytes](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Encoding", "gzip");
            // A type the server library does not compress again on its own.
            res.set_content(bytes, "application/octet-stream");
        });
    }
    server.start();
    struct Case {
        const char *why;
        const char *path;
        qint64 limit;
        bool fails;
    };
    const Case cases[] = {
        {"gzip is decompressed", "/good", 1000, false},           {"a body that is no gzip", "/not-gzip", 1000, true},
        {"a gzip stream cut short", "/cut", 1 << 20, true},       {"a bomb", "/bomb", 4 << 20, true},
        {"decompressed over the limit", "/large", 1 << 20, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        HttpRequest request;
        request.url = server.url(QString::fromLatin1(c.path));
        request.timeout = Millis(10000);
        request.maxBodyBytes = c.limit;
        const auto got = awaitTask(client->send(request));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->failed(), c.fails)
            << got->error.toStdString() << " / " << got->status << " " << got->body.size();
        if (!c.fails) {
            EXPECT_EQ(got->body, QStringLiteral(R"({"ok":1})"));
        }
    }
}

// The status line came, then the connection closed halfway through the announced body: whether the
// network code reports that or not, the half body is never taken as the answer.
TEST_F(HttpClientTest, ABodyCutOffBeforeItsAnnouncedLengthIsAFailure) {
    server.server().Post("/cut", [](const httplib::Request &, httplib::Response &res) {
        res.status = 201;
        res.set_content_provider(1000, "application/json",
                                 [](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                     if (offset > 0) return false;
                                     const std::string half(500, ' ');
                                     return sink.write(half.data(), half.size());
                                 });
    });
    server.start();
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto got = awaitTask(client->post(server.url("/cut"), "{}", "application/json", Millis(5000)));
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->failed()) << "status " << got->status << ", " << got->body.size() << " characters";
    }
}

// An answer that arrives in the same moment as the time-out ends the wait once, whichever comes
// first; the abandoned reply's late answer and the abort's own signal reach nothing.
TEST_F(HttpClientTest, AnAnswerRacingTheTimeOutEndsTheWaitOnce) {
    std::atomic<int> delayMs{0};
    server.server().Get("/race", [&](const httplib::Request &, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        res.set_content("[]", "application/json");
    });
    server.start();
    int answered = 0, timedOut = 0;
    for (int i = 0; i < 24; ++i) {
        delayMs = 20 + (i % 6) * 4;  // 20 to 40 ms around the 30 ms limit
        const auto got = awaitTask(client->get(server.url("/race"), Millis(30)));
        ASSERT_TRUE(got);
        if (got->failed()) {
            EXPECT_EQ(got->error, "time-out after 30 ms");
            ++timedOut;
        } else {
            EXPECT_EQ(got->status, 200);
            ++answered;
        }
    }
    EXPECT_EQ(answered + timedOut, 24);
}

TEST(HttpClient, HttpsIsAvailable) {
    EXPECT_TRUE(QSslSocket::supportsSsl()) << QSslSocket::activeBackend().toStdString();
}

TEST_F(HttpClientTest, RefusedConnectionIsAFailure) {
    // A port that was free a moment ago and has nobody listening now.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const auto got = awaitTask(client->get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), Millis(5000)));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->failed());
    EXPECT_EQ(got->status, 0);
    EXPECT_FALSE(got->error.isEmpty());
}

TEST_F(HttpClientTest, OnlyHttpAddressesAreFetched) {
    for (const char *address : {"file:///etc/hostname", "data:application/json,{}", "qrc:/x", "stations"}) {
        const auto got = awaitTask(client->get(QUrl(QString::fromLatin1(address)), Millis(5000)));
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->failed()) << address;
        EXPECT_TRUE(got->error.startsWith("unsupported address: ")) << address;
    }
}

TEST_F(HttpClientTest, ClientMayGoAwayWhileARequestIsInFlight) {
    server.stall("/slow", "[1]");
    server.start();
    auto task = client->get(server.url("/slow"), Millis(5000));
    client.reset();
    server.release();
    const auto got = awaitTask(std::move(task));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "[1]");
}

}  // namespace
}  // namespace tamsel
