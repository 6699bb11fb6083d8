#include "requests/request_service.h"

#include "platform/debug_log.h"
#include "platform/worker.h"

namespace tamsel {

namespace {

const QString kRequestsPath = QStringLiteral("/fm/api/requests");
const QString kLoadError = QStringLiteral("Load requests error: ");

}  // namespace

RequestService::RequestService(std::shared_ptr<HttpClient> http, LiveSettings settings, RequestTimeouts timeouts)
    : _http(std::move(http)), _settings(std::move(settings)), _timeouts(timeouts) {}

// Each call copies what it needs before its wait and touches no member afterwards, so the service
// may be destroyed while a call is in flight.

QCoro::Task<SubmitResult> RequestService::submit(RequestFields fields) const {
    const std::shared_ptr<HttpClient> http = _http;
    const QUrl url = _settings.apiUrl(kRequestsPath);
    const Millis timeout = _timeouts.submit;
    const QByteArray body = requestBody(fields);
    const HttpResponse response = co_await http->post(url, body, QByteArrayLiteral("application/json"), timeout);
    // A long answer is read on the worker, as the list is.
    SubmitResult result = co_await readResponse(response, submitResult);
    if (result.logError) debugLog(kSubmitLogContext, *result.logError);
    co_return result;
}

QCoro::Task<std::optional<std::vector<SongRequest>>> RequestService::load() const {
    const std::shared_ptr<HttpClient> http = _http;
    const QUrl url = _settings.apiUrl(kRequestsPath);
    const Millis timeout = _timeouts.load;
    const HttpResponse response = co_await http->get(url, timeout);
    if (response.failed()) {
        debugLog(kLoadError, response.error);
        co_return std::nullopt;
    }
    if (response.status != 200) co_return std::nullopt;
    // A long list is read on the worker; this call touches no member, so nothing is checked after.
    auto parsed = co_await readAnswer(response.body, parseRequests);
    if (!parsed.cut.isEmpty()) debugLog(kLoadError, parsed.cut);
    if (parsed.kind == parsed.failed) debugLog(kLoadError, parsed.error);
    if (parsed.kind != parsed.ok) co_return std::nullopt;
    co_return std::move(parsed.value);
}

QCoro::Task<ResolveResult> RequestService::resolve(QString link) const {
    const std::shared_ptr<HttpClient> http = _http;
    const QUrl url = resolveUrl(_settings, link);
    const Millis timeout = _timeouts.resolve;
    debugLog(QStringLiteral("Spotify resolve: ") + url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded));
    const HttpResponse response = co_await http->get(url, timeout);
    if (!response.failed()) {
        debugLog(QStringLiteral("Spotify response: %1 ").arg(response.status) + response.body);
    }
    ResolveResult result = co_await readResponse(response, resolveResult);
    if (result.logError) debugLog(kResolveLogContext, *result.logError);
    co_return result;
}

}  // namespace tamsel
