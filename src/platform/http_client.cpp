#include "platform/http_client.h"

#include "platform/debug_log.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <zlib.h>

#include <coroutine>
#include <map>
#include <memory>

namespace tamsel {

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, Millis timeout, QList<QPair<QString, QString>> query) {
    HttpRequest request;
    request.url = std::move(url);
    request.query = std::move(query);
    request.timeout = timeout;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, QByteArray contentType, Millis timeout) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    request.headers.append({QByteArrayLiteral("Content-Type"), std::move(contentType)});
    request.timeout = timeout;
    co_return co_await send(std::move(request));
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType) {
    // Content-Type: type/subtype *(";" name "=" value); the charset value may be quoted.
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") continue;
        charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        break;
    }
    if (charset.isEmpty()) {
        return mediaType == "application/json" ? QString::fromUtf8(body) : QString::fromLatin1(body);
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) return QString::fromLatin1(body);
    return decoder.decode(body);
}

QUrl withFormQuery(const QUrl &url, const QList<QPair<QString, QString>> &query) {
    if (query.isEmpty()) return url;
    // Form encoding: every byte outside the unreserved set percent-encoded, space as "+".
    const auto encode = [](const QString &text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(" ")).replace(' ', '+'));
    };
    QString text = url.query(QUrl::FullyEncoded);
    for (const auto &[key, value] : query) {
        if (!text.isEmpty()) text += u'&';
        text += encode(key) + u'=' + encode(value);
    }
    QUrl out = url;
    out.setQuery(text, QUrl::StrictMode);
    return out;
}

QString extraCaFileFromEnvironment() { return qEnvironmentVariable("TAMSEL_EXTRA_CA_FILE").trimmed(); }

namespace {

// The certificates of a PEM file; none, with one logged line, when it holds none.
QList<QSslCertificate> readCaFile(const QString &path) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        debugLog(QStringLiteral("TLS: "),
                 QStringLiteral("no certificate in the extra CA file %1, only the system's authorities are trusted")
                     .arg(path));
    return certificates;
}

}  // namespace

QString trustBundleFile(const QString &extraCaFile) {
    static QMutex mutex;
    static std::map<QString, QString> written;  // extra CA file -> bundle
    const QMutexLocker lock(&mutex);
    if (const auto it = written.find(extraCaFile); it != written.end()) return it->second;

    QString bundle;
    const QList<QSslCertificate> extra = readCaFile(extraCaFile);
    if (!extra.isEmpty()) {
        static QTemporaryDir folder;  // mode 0700, removed when the process ends
        QFile out(folder.filePath(QStringLiteral("trust-%1.pem").arg(written.size())));
        if (folder.isValid() && out.open(QIODevice::WriteOnly)) {
            for (const QList<QSslCertificate> &list : {QSslConfiguration::systemCaCertificates(), extra})
                for (const QSslCertificate &c : list) out.write(c.toPem());
            out.close();
            bundle = out.fileName();
        } else {
            debugLog(QStringLiteral("TLS: "), QStringLiteral("cannot write a CA bundle: ") + out.errorString());
        }
    }
    written[extraCaFile] = bundle;
    return bundle;
}

namespace {

// Why a certificate was refused, for the failure text.
QString tlsFailureText(const QUrl &url, const QList<QSslError> &errors, const QString &fallback) {
    QStringList reasons;
    for (const QSslError &e : errors) reasons << e.errorString();
    return QStringLiteral("TLS: certificate of %1 refused (%2)")
        .arg(url.host(), reasons.isEmpty() ? fallback : reasons.join(QStringLiteral("; ")));
}

// Waits for a reply to finish, at most `timeout`; resumes the waiting coroutine exactly once. The
// answer is taken from the event queue, never from inside the network code's own signal: the
// waiting coroutine may then abort or delete the reply at once. An answer that arrives in the same
// turn as the time-out, or the finished signal that abort() sends after a time-out, finds the wait
// over and does nothing; once the awaiter is gone, so are its connections and queued calls.
class FinishedWithin {
public:
    FinishedWithin(QNetworkReply *reply, Millis timeout) : _s(std::make_shared<State>(reply, timeout)) {}

    bool await_ready() const noexcept { return !_s->reply || _s->reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        State *s = _s.get();
        s->waiting = waiting;
        QObject::connect(
            s->reply, &QNetworkReply::finished, &s->context, [s] { s->end(); }, Qt::QueuedConnection);
        QObject::connect(
            s->reply, &QObject::destroyed, &s->context, [s] { s->end(); }, Qt::QueuedConnection);
        s->timer.setSingleShot(true);
        QObject::connect(
            &s->timer, &QTimer::timeout, &s->context, [s] { s->end(); }, Qt::QueuedConnection);
        s->timer.start(s->timeout);
    }
    // True when the reply finished (with or without an error) before the time-out.
    bool await_resume() const noexcept { return _s->reply && _s->reply->isFinished(); }

private:
    // Shared, because GCC 12 may copy an awaiter into the coroutine frame.
    struct State {
        State(QNetworkReply *r, Millis t) : reply(r), timeout(t) {}
        void end() {
            if (!waiting) return;
            timer.stop();
            QObject::disconnect(&timer, nullptr, &context, nullptr);
            if (reply) QObject::disconnect(reply, nullptr, &context, nullptr);
            std::exchange(waiting, {}).resume();
        }
        QPointer<QNetworkReply> reply;
        Millis timeout;
        QObject context;  // receiver of every connection: they end with the wait
        QTimer timer;
        std::coroutine_handle<> waiting;
    };
    std::shared_ptr<State> _s;
};

struct Decoded {
    QByteArray bytes;
    QString error;  // empty when the body was read
};

// The body as sent, decompressed by its Content-Encoding: gzip, or deflate (zlib's format, or gzip
// as some servers send it), never more than limit bytes; a stream that is broken or ends early is
// an error, as is an encoding the client did not ask for.
Decoded decodedContent(const QByteArray &raw, const QByteArray &contentEncoding, qint64 limit) {
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity") return {raw, {}};
    if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate")
        return {{},
                QStringLiteral("answer unreadable: unknown encoding %1").arg(QString::fromLatin1(encoding.left(40)))};

    z_stream z{};
    // 16: gzip only; 32: either format, told by the header.
    if (inflateInit2(&z, encoding == "deflate" ? 15 + 32 : 15 + 16) != Z_OK)
        return {{}, QStringLiteral("answer unreadable: no decompressor")};
    const auto end = qScopeGuard([&z] { inflateEnd(&z); });
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
    z.avail_in = static_cast<uInt>(raw.size());
    QByteArray out;
    constexpr qsizetype kChunk = 64 * 1024;
    for (;;) {
        const qsizetype before = out.size();
        out.resize(before + kChunk);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        z.avail_out = static_cast<uInt>(kChunk);
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.resize(before + kChunk - qsizetype(z.avail_out));
        if (out.size() > limit) return {{}, QStringLiteral("answer longer than %1 bytes").arg(limit)};
        if (rc == Z_STREAM_END) return {out, {}};
        if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            return {{}, QStringLiteral("answer unreadable: compressed body ends early")};
        if (rc != Z_OK) {
            return {{},
                    QStringLiteral("answer unreadable: %1")
                        .arg(z.msg ? QString::fromLatin1(z.msg)
                                   : QStringLiteral("not %1").arg(QString::fromLatin1(encoding)))};
        }
    }
}

class QtHttpClient final : public HttpClient {
public:
    // Certificates are checked against the system's authorities and the extra ones; the peer is
    // always verified.
    explicit QtHttpClient(const QString &extraCaFile) : _tls(QSslConfiguration::defaultConfiguration()) {
        _tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!extraCaFile.isEmpty()) _tls.addCaCertificates(readCaFile(extraCaFile));
    }

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        // Only HTTP: the network manager would also read file:, data: and qrc: addresses.
        const QString scheme = request.url.scheme().toLower();
        if (scheme != u"http" && scheme != u"https") {
            co_return HttpResponse::failure(QStringLiteral("unsupported address: %1").arg(request.url.toString()));
        }
        // The network manager is shared with the requests in flight, so destroying the client
        // does not pull it from under them.
        if (!_manager) {
            _manager = std::make_shared<QNetworkAccessManager>();
            _manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        const std::shared_ptr<QNetworkAccessManager> manager = _manager;

        QNetworkRequest nr(withFormQuery(request.url, request.query));
        for (const auto &[name, value] : request.headers) nr.setRawHeader(name, value);
        nr.setRawHeader("Connection", "close");  // one connection per request
        nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        nr.setSslConfiguration(_tls);
        // Compressed answers are decompressed here, not by Qt: Qt takes a body that does not
        // decompress, or stops short, for an empty or partial answer, and holds a bomb's output
        // until its own ratio check. Asking for the encodings ourselves keeps Qt's hands off.
        nr.setRawHeader("Accept-Encoding", "gzip, deflate");

        QPointer<QNetworkReply> reply;
        if (request.method == "GET")
            reply = manager->get(nr);
        else if (request.method == "POST")
            reply = manager->post(nr, request.body);
        else
            reply = manager->sendCustomRequest(nr, request.method, request.body);
        const auto cleanup = qScopeGuard([&reply] {
            if (reply) reply->deleteLater();
        });
        // The reasons of a refused certificate (they are never ignored).
        auto tlsErrors = std::make_shared<QList<QSslError>>();
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [tlsErrors](const QList<QSslError> &errors) { *tlsErrors += errors; });

        // A body that is, or is announced to be, too long ends the request at once.
        bool tooLong = false;
        QObject sizeWatch;
        QObject::connect(reply.data(), &QNetworkReply::downloadProgress, &sizeWatch,
                         [&tooLong, &reply, limit = request.maxBodyBytes](qint64 received, qint64 total) {
                             if (tooLong || (received <= limit && total <= limit)) return;
                             tooLong = true;
                             reply->abort();
                         });

        FinishedWithin wait(reply.data(), request.timeout);
        const bool finished = co_await wait;
        if (!reply) co_return HttpResponse::failure(QStringLiteral("request cancelled"));
        if (tooLong) {
            co_return HttpResponse::failure(QStringLiteral("answer longer than %1 bytes").arg(request.maxBodyBytes));
        }
        if (!finished) {
            reply->abort();  // the late answer is dropped with the reply
            co_return HttpResponse::failure(QStringLiteral("time-out after %1 ms").arg(request.timeout.count()));
        }
        // An HTTP error status is an answer. No status, or a connection that broke (network and
        // proxy errors are the codes below 200) after the status line, is a failure.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int error = reply->error();
        if (error == QNetworkReply::SslHandshakeFailedError)
            co_return HttpResponse::failure(tlsFailureText(request.url, *tlsErrors, reply->errorString()));
        if (!status.isValid() || (error > 0 && error < 200)) {
            co_return HttpResponse::failure(reply->errorString());
        }
        // Any other error beside a success status (the network code found the body unreadable)
        // leaves no answer.
        const int code = status.toInt();
        if (code >= 200 && code < 300 && error != QNetworkReply::NoError) {
            co_return HttpResponse::failure(QStringLiteral("answer unreadable: ") + reply->errorString());
        }
        const QByteArray raw = reply->readAll();
        // A connection closed before the announced length arrived is not always reported as an
        // error: a body shorter than announced is a failure all the same. The body is measured as
        // sent, before it is decompressed.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && raw.size() < announced.toLongLong()) {
            co_return HttpResponse::failure(
                QStringLiteral("answer cut off after %1 of %2 bytes").arg(raw.size()).arg(announced.toLongLong()));
        }
        const Decoded body = decodedContent(raw, reply->rawHeader("Content-Encoding"), request.maxBodyBytes);
        if (!body.error.isEmpty()) co_return HttpResponse::failure(body.error);
        const QByteArray contentType = reply->rawHeader("Content-Type");
        co_return HttpResponse{code, decodeBody(body.bytes, contentType), contentType, {}};
    }

private:
    std::shared_ptr<QNetworkAccessManager> _manager;
    QSslConfiguration _tls;
};

}  // namespace

std::shared_ptr<HttpClient> makeHttpClient(const QString &extraCaFile) {
    return std::make_shared<QtHttpClient>(extraCaFile);
}

std::shared_ptr<HttpClient> defaultHttpClient() {
    // Never destroyed: its network manager must not outlive the application object's teardown.
    static const auto *client = new std::shared_ptr<HttpClient>(makeHttpClient());
    return *client;
}

}  // namespace tamsel
