#include "live/live_parse.h"

namespace tamsel {

namespace {

// Walks the text again only to learn why it did not parse; used on the failure path alone.
class ErrorCatcher final : public nlohmann::json_sax<Json> {
public:
    QString message;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) override {
        // "[json.exception.parse_error.101] parse error at ..." without the bracketed tag.
        std::string what = ex.what();
        if (const auto close = what.find("] "); what.rfind('[', 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        message = QString::fromStdString(what);
        return false;
    }
};

}  // namespace

bool nestedTooDeeply(std::string_view utf8) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Json parseJson(const QString &text, QString *error) {
    const QByteArray utf8 = text.toUtf8();
    if (nestedTooDeeply(std::string_view(utf8.constData(), std::size_t(utf8.size())))) {
        if (error) *error = QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth);
        return Json(nlohmann::detail::value_t::discarded);
    }
    Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (value.is_discarded() && error) {
        ErrorCatcher catcher;
        Json::sax_parse(utf8.begin(), utf8.end(), &catcher);
        *error = catcher.message.isEmpty() ? QStringLiteral("invalid JSON") : catcher.message;
    }
    return value;
}

ParseResult<std::vector<Station>> parseStations(const QString &body) {
    ParseResult<std::vector<Station>> result;
    const Json doc = parseJson(body, &result.error);
    if (doc.is_discarded()) return result;

    const Json *list = &doc;
    if (doc.is_object()) {
        static const Json emptyList = Json::array();
        const auto it = doc.find("stations");
        list = (it == doc.end() || it->is_null()) ? &emptyList : &*it;
    }
    if (!list->is_array()) {
        result.error = doc.is_object() ? QStringLiteral("\"stations\" is not a list")
                                       : QStringLiteral("the station list is neither a list nor an object");
        return result;
    }
    result.value.reserve(list->size());
    for (const auto &element : *list) {
        if (!element.is_object()) continue;
        Station station = Station::fromJson(element);
        if (!station.id.isEmpty()) result.value.push_back(std::move(station));
    }
    result.kind = result.ok;
    return result;
}

ParseResult<StatusMap> parseStatuses(const QString &body) {
    ParseResult<StatusMap> result;
    const Json doc = parseJson(body, &result.error);
    if (doc.is_discarded()) return result;
    if (!doc.is_object()) {
        result.kind = result.ignored;
        return result;
    }
    result.value.reserve(doc.size());
    for (const auto &[name, member] : doc.items()) {
        StatusEntry entry{QString::fromStdString(name), std::nullopt};
        if (member.is_object()) entry.status = LiveStatus::fromJson(member);
        result.value.push_back(std::move(entry));
    }
    result.kind = result.ok;
    return result;
}

ParseResult<std::vector<ShowSlot>> parseSchedule(const QString &body) {
    ParseResult<std::vector<ShowSlot>> result;
    const Json doc = parseJson(body, &result.error);
    if (doc.is_discarded()) return result;
    if (!doc.is_array()) {
        result.kind = result.ignored;
        return result;
    }
    result.value.reserve(doc.size());
    for (const auto &element : doc)
        if (element.is_object()) result.value.push_back(ShowSlot::fromJson(element));
    result.kind = result.ok;
    return result;
}

}  // namespace tamsel
