#include "requests/request_list.h"

namespace tamsel {

namespace {

// A value's text form, untrimmed: a string as it is, any other value as its JSON text; none for
// null, so the caller's default applies.
std::optional<QString> textOf(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) {
        const auto &s = it->get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return QString::fromStdString(it->dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

}  // namespace

SongRequest SongRequest::fromJson(const Json &object) {
    SongRequest r;
    if (!object.is_object()) return r;
    if (auto v = textOf(object, "status")) r.status = *v;
    r.artist = textOf(object, "artist").value_or(QString());
    r.title = textOf(object, "title").value_or(QString());
    r.requester = textOf(object, "requester").value_or(QString());
    r.message = textOf(object, "message").value_or(QString());
    r.createdAt = textOf(object, "createdAt").value_or(QString());
    return r;
}

StatusChip statusChip(const QString &status) {
    if (status == u"approved") return {QStringLiteral("Genehmigt"), 0xFF00E676};
    if (status == u"denied") return {QStringLiteral("Abgelehnt"), 0xFFFF5252};
    if (status == u"played") return {QStringLiteral("Gespielt"), 0xFF6C63FF};
    return {QStringLiteral("Ausstehend"), 0xFFFF9800};
}

std::optional<QDateTime> parseCreatedAt(const QString &text) {
    QString t = text.trimmed();
    // A space may stand between date and time, as databases write it.
    if (t.size() > 10 && t[10] == u' ') t[10] = u'T';
    const QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    // Without a zone designator the reader gives local time already.
    return parsed.timeSpec() == Qt::LocalTime ? parsed : parsed.toLocalTime();
}

std::optional<QString> relativeTime(const QString &createdAt, const QDateTime &now) {
    if (createdAt.isEmpty()) return std::nullopt;
    const auto created = parseCreatedAt(createdAt);
    if (!created) return std::nullopt;
    // Integer division cuts towards zero; a time in the future gives a negative count.
    const qint64 elapsedMs = created->msecsTo(now);
    const qint64 minutes = elapsedMs / 60000;
    const qint64 hours = elapsedMs / 3600000;
    const qint64 days = elapsedMs / 86400000;
    if (minutes < 1) return QStringLiteral("gerade eben");
    if (minutes < 60) return QStringLiteral("vor %1 Min.").arg(minutes);
    if (hours < 24) return QStringLiteral("vor %1 Std.").arg(hours);
    return QStringLiteral("vor %1 Tagen").arg(days);
}

QString shownMessage(const QString &message) {
    if (message.size() <= kMaxShownMessage) return message;
    qsizetype end = kMaxShownMessage;
    if (message.at(end - 1).isHighSurrogate()) --end;  // never half a character
    return message.left(end) + QStringLiteral("…");
}

QString requestsHeading(qsizetype count) { return QStringLiteral("Requests (%1)").arg(count); }

ParseResult<std::vector<SongRequest>> parseRequests(const QString &body) {
    ParseResult<std::vector<SongRequest>> result;
    const Json doc = parseJson(body, &result.error, &result.cut);
    if (doc.is_discarded()) {
        result.kind = ParseResult<std::vector<SongRequest>>::failed;
        return result;
    }
    if (!doc.is_array()) {
        result.kind = ParseResult<std::vector<SongRequest>>::ignored;
        return result;
    }
    result.kind = ParseResult<std::vector<SongRequest>>::ok;
    result.value.reserve(doc.size());
    for (const auto &element : doc) {
        if (element.is_object()) result.value.push_back(SongRequest::fromJson(element));
    }
    return result;
}

}  // namespace tamsel
