/*
 * Checks the form's texts, writes the JSON body to post and reads the server's reply. The label
 * alone decides whether a field is required, so validateForm() pairs each text with its label from
 * requestLabels. submitResult() sorts a reply into sent, refused or failed, and only failed
 * carries an error for the log.
 */
#include "requests/request_form.h"

#include "live/live_parse.h"

namespace tamsel {

namespace {

const QString kRequired = QStringLiteral("Pflichtfeld");

// The body keeps its keys in the order they are set.
using OrderedJson = nlohmann::ordered_json;

// The trimmed text, or null when nothing is left.
OrderedJson textOrNull(const QString &text) {
    // A message of three spaces becomes null, " hi " becomes "hi".
    const QString t = text.trimmed();
    if (t.isEmpty()) return nullptr;
    return t.toStdString();
}

}  // namespace

std::optional<QString> validateField(const QString &label, const QString &text) {
    if (!label.contains(u'*')) return std::nullopt;
    if (text.trimmed().isEmpty()) return kRequired;
    return std::nullopt;
}

FormErrors validateForm(const RequestFields &fields) {
    FormErrors errors;
    errors.artist = validateField(requestLabels::artist, fields.artist);
    errors.title = validateField(requestLabels::title, fields.title);
    errors.requester = validateField(requestLabels::requester, fields.requester);
    errors.message = validateField(requestLabels::message, fields.message);
    return errors;
}

QByteArray requestBody(const RequestFields &fields) {
    OrderedJson body = OrderedJson::object();
    body["artist"] = fields.artist.trimmed().toStdString();
    body["title"] = fields.title.trimmed().toStdString();
    body["requester"] = fields.requester.trimmed().toStdString();
    body["message"] = textOrNull(fields.message);
    body["spotifyUrl"] = textOrNull(fields.link);
    // -1 keeps the JSON on one line. The replace handler puts U+FFFD where a text is not valid
    // UTF-8; the default handler would throw.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

SubmitResult submitResult(const HttpResponse &response) {
    const auto failure = [](const QString &error) {
        return SubmitResult{SubmitResult::failed, {QStringLiteral("Verbindung fehlgeschlagen"), 0xFFF44336}, error};
    };
    if (response.failed()) return failure(response.error);
    // Only 201 counts as sent; a 200 is read on like a refusal.
    if (response.status == 201) {
        return {SubmitResult::sent, {QStringLiteral("Song-Request gesendet!"), 0xFF00E676}, std::nullopt};
    }
    QString parseError;
    const Json doc = parseJson(response.body, &parseError);
    if (doc.is_discarded()) return failure(parseError);
    if (!doc.is_object()) return failure(QStringLiteral("answer is no JSON object"));
    const auto it = doc.find("error");
    // A JSON object without an error text still means refused, with a stock message; {"error": 7}
    // is taken as an unreadable answer instead.
    if (it == doc.end() || it->is_null()) {
        return {SubmitResult::refused, {QStringLiteral("Fehler beim Senden"), 0xFFD32F2F}, std::nullopt};
    }
    if (!it->is_string()) return failure(QStringLiteral("\"error\" is no text"));
    const auto &text = it->get_ref<const std::string &>();
    return {SubmitResult::refused, {QString::fromUtf8(text.data(), qsizetype(text.size())), 0xFFD32F2F}, std::nullopt};
}

}  // namespace tamsel
