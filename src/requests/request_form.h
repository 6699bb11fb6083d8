#pragma once
// The song-request form without widgets: the field labels, the "Pflichtfeld" check, the JSON body
// that is posted, and what the server's answer means for the listener.
//
// Thread: any (plain values and pure functions).

#include "platform/http_client.h"
#include "requests/request_list.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tamsel {

// A text for the listener in the window's message bar, with its background colour.
struct RequestMessage {
    QString text;
    Argb color;

    bool operator==(const RequestMessage &) const = default;
};

// The texts of the form, as typed.
struct RequestFields {
    QString artist;
    QString title;
    QString requester;
    QString message;
    QString link;  // the music link, sent along as "spotifyUrl"
};

namespace requestLabels {
inline const QString artist = QStringLiteral("Künstler *");
inline const QString title = QStringLiteral("Titel *");
inline const QString requester = QStringLiteral("Dein Name *");
inline const QString message = QStringLiteral("Nachricht (optional)");
}  // namespace requestLabels

inline constexpr Argb kFieldErrorColor = 0xFFFF6584;

// A field is required when its label holds "*"; a required field whose text is empty after
// trimming white space fails with "Pflichtfeld". Fields without "*" always pass.
std::optional<QString> validateField(const QString &label, const QString &text);

// The error under each form field; none where the field passes.
struct FormErrors {
    std::optional<QString> artist;
    std::optional<QString> title;
    std::optional<QString> requester;
    std::optional<QString> message;

    bool any() const { return artist || title || requester || message; }
};
FormErrors validateForm(const RequestFields &fields);

// The posted body, UTF-8 JSON with the keys "artist", "title", "requester", "message",
// "spotifyUrl" in this order. Every value is trimmed; an empty message or link is an explicit null.
QByteArray requestBody(const RequestFields &fields);

// What the answer to a posted request means.
struct SubmitResult {
    enum Kind {
        sent,     // 201: empty the form but the name, unlock, reload the list
        refused,  // another status: the server's "error" text or "Fehler beim Senden"
        failed,   // no answer, or a body that does not read: logged
    };
    Kind kind = failed;
    RequestMessage message;
    std::optional<QString> logError;  // the error text after "Submit request error: "
};
SubmitResult submitResult(const HttpResponse &response);

inline const QString kSubmitLogContext = QStringLiteral("Submit request error: ");

}  // namespace tamsel
