#pragma once
// HTTP seam: GET and POST over HTTP or HTTPS with a time-out, giving the status code and the body
// text, or a failure.
//
// Contract:
// - Never throws and never reports an error any other way than HttpResponse::error.
// - Only http and https addresses are fetched; any other address is a failure.
// - A non-2xx status is an answer, not a failure: callers decide which status counts as success.
// - Query values are encoded as form values (space as "+", reserved characters percent-encoded).
// - The body text is decoded by the answer's Content-Type: "application/json" without a charset as
//   UTF-8, a named charset by that charset (unknown names as Latin-1), anything else, also no
//   Content-Type at all, as Latin-1. Invalid byte sequences become U+FFFD.
// - A body shorter than its announced length (the connection closed mid-body) is a failure.
// - A time-out abandons the wait: the request is aborted and its late answer is never seen.
// - A body longer than the request's maxBodyBytes (announced or received) is a failure: the request
//   is aborted as soon as that is known, so a huge answer is neither kept in memory nor decoded.
//   For a compressed answer (gzip, deflate; decompressed by the client itself) the limit holds for
//   the compressed and for the decompressed bytes, and a body that does not decompress, or ends
//   early, is a failure ("answer unreadable: ...").
// - Each request uses a connection of its own, closed afterwards.
// - HTTPS certificates are always verified: the system's certificate authorities, plus those of an
//   extra CA file when one is given (see extraCaFileFromEnvironment()). Nothing turns checking off;
//   a refused certificate is a failure whose text starts with "TLS: ".
//
// Threading: UI thread only; the awaiting coroutine resumes on it.

#include "platform/clock.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>

namespace tamsel {

struct HttpRequest {
    QByteArray method = "GET";  // "GET" or "POST"
    QUrl url;
    // Appended to the URL's query, form-encoded, in this order.
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;  // POST only
    Millis timeout{10000};
    // The answers of the API are a few kilobytes; anything near this is not one of them.
    qint64 maxBodyBytes = 4 * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;  // 0 when no answer arrived
    QString body;    // decoded body text
    QByteArray contentType;
    QString error;  // why no answer arrived (connection failure, time-out); empty for an answer

    bool failed() const { return !error.isEmpty(); }

    static HttpResponse answer(int status, QString body, QByteArray contentType = "application/json") {
        return {status, std::move(body), std::move(contentType), {}};
    }
    static HttpResponse failure(QString error) { return {0, {}, {}, std::move(error)}; }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;

    QCoro::Task<HttpResponse> get(QUrl url, Millis timeout, QList<QPair<QString, QString>> query = {});
    QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, QByteArray contentType, Millis timeout);
};

// Decodes a body by its Content-Type header value (the rule above).
QString decodeBody(const QByteArray &body, const QByteArray &contentType);
// The URL with the query pairs appended, form-encoded.
QUrl withFormQuery(const QUrl &url, const QList<QPair<QString, QString>> &query);

// Certificate authorities trusted besides the system's: the PEM file named by the environment variable
// TAMSEL_EXTRA_CA_FILE (a test CA, a company's own CA). It adds trust; it never turns checks off.
// Empty when the variable is unset or empty.
QString extraCaFileFromEnvironment();
// A PEM file holding the system's certificate authorities and those of extraCaFile, written once per
// process and file into a private temporary folder that ends with the process (for libraries that
// take one CA file, which replaces their system list). Empty, with one logged line, when extraCaFile
// holds no certificate: then only the system's are trusted.
QString trustBundleFile(const QString &extraCaFile);

// The real client over QNetworkAccessManager (QtNetwork with OpenSSL for HTTPS). It may be destroyed
// while requests are in flight: they still complete, or time out, normally.
std::shared_ptr<HttpClient> makeHttpClient(const QString &extraCaFile = extraCaFileFromEnvironment());
// Process-wide real client used by the app's composition root.
std::shared_ptr<HttpClient> defaultHttpClient();

}  // namespace tamsel
