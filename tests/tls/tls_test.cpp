// HTTPS for the HTTP client and the GStreamer player, against servers behind a local TLS front with
// certificates made at test time: both load over TLS when the authority is trusted, and both refuse
// a certificate for another name and one that nobody trusted, without a byte reaching the server
// behind the front.
#include "async_wait.h"
#include "await_task.h"
#include "local_http_server.h"
#include "platform/debug_log.h"
#include "platform/gst_audio_player.h"
#include "platform/http_client.h"
#include "test_ca.h"
#include "test_stream_server.h"
#include "tls_relay.h"

#include <gtest/gtest.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>

#include <atomic>
#include <map>
#include <memory>
#include <string>

// The leak checker of GCC 12 now and then crashes at exit ("Tracer caught signal 11") while it
// reads the thread-local storage of the threads that ran GIO's TLS handshakes for the player. It
// is told not to take thread-local storage as a root here; what only thread-local storage holds
// (OpenSSL's error state, the dynamic loader's records) is then not a leak of this program.
extern "C" const char *__lsan_default_options() { return "use_tls=0"; }
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libcrypto.so\nleak:_dl_map_object_deps\nleak:add_name_to_object\n";
}

namespace tamsel {
namespace {

using test::awaitTask;
using test::LocalHttpServer;
using testing::CertificateFiles;
using testing::finish;
using testing::headlessOptions;
using testing::TestCa;
using testing::TestStreamServer;
using testing::TlsRelay;
using testing::waitUntil;

// What a client meets: the certificate the server shows, the name the client asks for, and whether
// the client trusts the test authority.
struct Case {
    const char *why;
    const char *certificate;  // "localhost", "elsewhere" (signed for another name) or "self" (self-signed)
    const char *host;
    bool trustTestCa;
    bool accepted;
    const char *reason;  // what the player's refusal says
};

const Case kCases[] = {
    {"the trusted authority's certificate for the name asked for", "localhost", "localhost", true, true, ""},
    {"the trusted authority's certificate for another name", "elsewhere", "localhost", true, false,
     "does not name this host"},
    {"the right certificate reached by an address it does not name", "localhost", "127.0.0.1", true, false,
     "does not name this host"},
    {"a self-signed certificate for the right name", "self", "localhost", true, false, "authority is not trusted"},
    {"an authority the client was not told to trust", "localhost", "localhost", false, false,
     "authority is not trusted"},
};

class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared() = std::make_unique<Shared>();
        Shared &s = *shared();
        if (!s.ca.valid()) return;
        s.certificates["localhost"] = s.ca.issue(QStringLiteral("localhost"), QStringLiteral("localhost"));
        s.certificates["elsewhere"] = s.ca.issue(QStringLiteral("elsewhere"), QStringLiteral("elsewhere.invalid"));
        s.certificates["self"] = s.ca.selfSigned(QStringLiteral("self"), QStringLiteral("localhost"));
        s.mp3 = TestStreamServer::makeMp3(6);
    }
    static void TearDownTestSuite() { shared().reset(); }

    void SetUp() override {
        ASSERT_TRUE(shared()->ca.valid()) << shared()->ca.error().toStdString();
        for (const auto &[name, files] : shared()->certificates)
            ASSERT_FALSE(files.certificate.isEmpty()) << name << ": " << shared()->ca.error().toStdString();
    }

    static QString caFile(const Case &c) { return c.trustTestCa ? shared()->ca.caFile() : QString(); }
    static const CertificateFiles &certificate(const Case &c) { return shared()->certificates.at(c.certificate); }
    static QByteArray mp3() { return shared()->mp3; }
    static QString testCaFile() { return shared()->ca.caFile(); }

protected:
    struct Shared {
        TestCa ca;
        std::map<std::string, CertificateFiles> certificates;
        QByteArray mp3;
    };
    static std::unique_ptr<Shared> &shared() {
        static std::unique_ptr<Shared> s;
        return s;
    }
};

TEST_F(Tls, HttpClientLoadsOnlyFromACertificateItTrustsForTheName) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.why);
        LocalHttpServer api;
        std::atomic<int> requests{0};
        api.server().Get("/fm/api/stations", [&](const httplib::Request &, httplib::Response &res) {
            ++requests;
            res.set_content("[{\"id\":1}]", "application/json");
        });
        api.start();
        TlsRelay front(certificate(c), quint16(api.port()));
        ASSERT_TRUE(front.start());

        const auto client = makeHttpClient(caFile(c));
        const QUrl url(
            QStringLiteral("https://%1:%2/fm/api/stations").arg(QString::fromLatin1(c.host)).arg(front.port()));
        const auto answer = awaitTask(client->get(url, Millis(8000)));
        ASSERT_TRUE(answer);
        if (c.accepted) {
            EXPECT_FALSE(answer->failed()) << answer->error.toStdString();
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body, QStringLiteral("[{\"id\":1}]"));
            EXPECT_EQ(requests.load(), 1);
        } else {
            ASSERT_TRUE(answer->failed()) << "answered " << answer->status;
            // The failure says what was refused, for the caller's log line.
            EXPECT_TRUE(answer->error.startsWith(QStringLiteral("TLS: certificate of ") + QString::fromLatin1(c.host)))
                << answer->error.toStdString();
            // Qt checks the certificate during the handshake.
            EXPECT_EQ(front.handshakes(), 0);
            EXPECT_EQ(front.forwarded(), 0);
            EXPECT_EQ(requests.load(), 0);
        }
    }
}

TEST_F(Tls, PlayerPlaysOnlyFromACertificateItTrustsForTheName) {
    ASSERT_FALSE(mp3().isEmpty()) << "sox could not generate the test stream";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.why);
        TestStreamServer station(mp3());
        ASSERT_TRUE(station.start());
        TlsRelay front(certificate(c), station.port());
        ASSERT_TRUE(front.start());

        GstPlayerOptions options = headlessOptions(2.0);
        options.extraCaFile = caFile(c);
        GstAudioPlayer player(options);
        const QString url = QStringLiteral("https://%1:%2/live.mp3").arg(QString::fromLatin1(c.host)).arg(front.port());
        const auto load = finish(player.setUrl(url), 15000);
        ASSERT_TRUE(load->done);
        if (c.accepted) {
            ASSERT_FALSE(load->error) << load->error->toStdString();
            finish(player.play(), 1000);
            EXPECT_TRUE(waitUntil([&] { return player.position().count() > 300; }, 10000)) << "no audio played";
            EXPECT_EQ(station.connectionsAccepted(), 1);
        } else {
            ASSERT_TRUE(load->error) << "the stream loaded";
            // The refusal names the host and why.
            EXPECT_TRUE(load->error->startsWith(QStringLiteral("TLS: certificate of ") + QString::fromLatin1(c.host) +
                                                QStringLiteral(" refused (the certificate")))
                << load->error->toStdString();
            EXPECT_TRUE(load->error->contains(QLatin1String(c.reason))) << load->error->toStdString();
            finish(player.play(), 1000);
            // No sound, and nothing asked of the server behind the front.
            waitUntil([] { return false; }, 300);
            EXPECT_EQ(player.position().count(), 0);
            EXPECT_NE(player.phase(), ProcessingPhase::ready);
            EXPECT_EQ(front.forwarded(), 0);
            EXPECT_EQ(station.connectionsAccepted(), 0);
        }
        finish(player.stop(), 5000);
    }
}

// A redirect may lead from http to https, never back: the player refuses it before it asks the
// plain server for anything, as the HTTP client does.
TEST_F(Tls, PlayerRefusesARedirectFromHttpsToHttp) {
    ASSERT_FALSE(mp3().isEmpty()) << "sox could not generate the test stream";
    TestStreamServer plain(mp3());
    ASSERT_TRUE(plain.start());
    TestStreamServer station(mp3());
    ASSERT_TRUE(station.start());
    TlsRelay front(shared()->certificates.at("localhost"), station.port());
    ASSERT_TRUE(front.start());
    const QString secure = QStringLiteral("https://localhost:%1").arg(front.port());
    station.redirect("/down", plain.url(QStringLiteral("/live.mp3")).toUtf8());
    station.redirect("/across", (secure + QStringLiteral("/live.mp3")).toUtf8());
    plain.redirect("/up", (secure + QStringLiteral("/live.mp3")).toUtf8());

    GstPlayerOptions options = headlessOptions(2.0);
    options.extraCaFile = testCaFile();
    GstAudioPlayer player(options);
    auto down = finish(player.setUrl(secure + QStringLiteral("/down")), 15000);
    ASSERT_TRUE(down->done);
    ASSERT_TRUE(down->error);
    EXPECT_TRUE(down->error->startsWith(QStringLiteral("Insecure redirect"))) << down->error->toStdString();
    EXPECT_EQ(plain.connectionsAccepted(), 0) << "the plain server was asked";

    for (const QString &url : {secure + QStringLiteral("/across"), plain.url(QStringLiteral("/up"))}) {
        SCOPED_TRACE(url.toStdString());
        auto load = finish(player.setUrl(url), 15000);
        ASSERT_TRUE(load->done);
        EXPECT_FALSE(load->error) << load->error->toStdString();
    }
    finish(player.stop(), 5000);
}

// The extra authority adds trust and takes none away: the bundle handed to the player holds the
// system's authorities and the extra one; a file without certificates adds nothing and says so.
TEST_F(Tls, TrustBundleAddsTheExtraAuthorityToTheSystemsList) {
    const QString bundle = trustBundleFile(testCaFile());
    ASSERT_FALSE(bundle.isEmpty());
    const QList<QSslCertificate> inBundle = QSslCertificate::fromPath(bundle, QSsl::Pem);
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(testCaFile(), QSsl::Pem);
    ASSERT_EQ(extra.size(), 1);
    EXPECT_EQ(inBundle.size(), system.size() + 1);
    EXPECT_TRUE(inBundle.contains(extra.front()));
    if (!system.isEmpty()) {
        EXPECT_TRUE(inBundle.contains(system.front()));
    }
    EXPECT_EQ(trustBundleFile(testCaFile()), bundle) << "written once per process";

    QTemporaryFile noCertificates;  // a file of its own for each run: bundles are kept per file
    ASSERT_TRUE(noCertificates.open());
    noCertificates.write("not a certificate\n");
    noCertificates.close();
    LogCapture log;
    EXPECT_TRUE(trustBundleFile(noCertificates.fileName()).isEmpty());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("TLS: no certificate in the extra CA file")).size(), 1);
}

}  // namespace
}  // namespace tamsel
