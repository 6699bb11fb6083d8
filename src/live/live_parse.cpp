/*
 * Turns the text of the live documents into records, within limits on depth, member count and text
 * length. parseJson() first scans the raw text with nestedTooDeeply(), then runs nlohmann's SAX
 * parser with LimitedDom, which forwards what it keeps to the library's own DOM builder. The three
 * readers build on that: they stop at a discarded document, check the outer shape and convert the
 * elements. A result starts as failed and changes only where a reader sets its kind.
 */
#include "live/live_parse.h"

#include <QStringList>

#include <algorithm>
#include <unordered_set>

namespace tamsel {

namespace {

// Builds the document as nlohmann's own reader does, dropping what lies beyond the limits: the
// members of a container after the first kMaxJsonMembers (with all they contain), and the bytes of
// a text after kMaxJsonTextBytes. Also keeps the reason of a parse error, so a failure needs no
// second pass.
class LimitedDom final : public nlohmann::json_sax<Json> {
public:
    // The false turns off exceptions in the DOM builder.
    LimitedDom(Json &root, std::vector<std::string> *topKeys) : _dom(root, false), _topKeys(topKeys) {}

    QString message;
    std::size_t largestContainer = 0;  // members of the largest container cut
    std::size_t longestText = 0;       // bytes of the longest text cut

    // Each value event must ask keep() exactly once, because keep() counts array elements and uses
    // up _dropNext. Returning true for a dropped value lets the parser go on; false would end the
    // parse.
    bool null() override { return keep() ? _dom.null() : true; }
    bool boolean(bool v) override { return keep() ? _dom.boolean(v) : true; }
    bool number_integer(number_integer_t v) override { return keep() ? _dom.number_integer(v) : true; }
    bool number_unsigned(number_unsigned_t v) override { return keep() ? _dom.number_unsigned(v) : true; }
    bool number_float(number_float_t v, const string_t &s) override { return keep() ? _dom.number_float(v, s) : true; }
    bool string(string_t &v) override {
        if (!keep()) return true;
        cut(v);
        return _dom.string(v);
    }
    bool binary(binary_t &v) override { return keep() ? _dom.binary(v) : true; }
    bool start_object(std::size_t n) override {
        if (!keep()) {
            // From here on only depth is tracked. For a dropped member {"x": [1]} _skipping goes
            // 1, 2, 1, 0, and the next value is judged normally again.
            ++_skipping;
            return true;
        }
        _open.push_back({0, false});
        return _dom.start_object(n);
    }
    bool key(string_t &v) override {
        if (_skipping > 0) return true;
        // The name after the first kMaxJsonMembers is not forwarded, and _dropNext makes keep()
        // refuse its value too. Counting goes on, so largestContainer ends up as the full size,
        // not the limit.
        if (++_open.back().members > kMaxJsonMembers) {
            largestContainer = std::max(largestContainer, _open.back().members);
            _dropNext = true;
            return true;
        }
        cut(v);
        // A single open container means this name belongs to the top-level object. It is stored
        // after cut(), so it matches the key in the finished document.
        if (_topKeys && _open.size() == 1) _topKeys->push_back(v);
        return _dom.key(v);
    }
    bool end_object() override { return end(); }
    bool start_array(std::size_t n) override {
        if (!keep()) {
            ++_skipping;
            return true;
        }
        _open.push_back({0, true});
        return _dom.start_array(n);
    }
    bool end_array() override { return end(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) override {
        // "[json.exception.parse_error.101] parse error at ..." without the bracketed tag.
        std::string what = ex.what();
        if (const auto close = what.find("] "); what.rfind('[', 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        message = QString::fromStdString(what);
        return false;
    }

private:
    // Whether the value that starts now is kept; a value of a dropped member, or inside one, is not.
    bool keep() {
        // Comes first so that events inside a dropped container touch neither _dropNext nor the
        // counters.
        if (_skipping > 0) return false;
        if (_dropNext) {  // the value of a member whose name was dropped
            _dropNext = false;
            return false;
        }
        // An element of an array counts when it starts; a member of an object at its name.
        if (!_open.empty() && _open.back().array && ++_open.back().members > kMaxJsonMembers) {
            largestContainer = std::max(largestContainer, _open.back().members);
            return false;
        }
        return true;
    }
    bool end() {
        // Mirrors the start events: a dropped container never reached _open or the DOM builder, so
        // its end must not reach them either.
        if (_skipping > 0) {
            --_skipping;
            return true;
        }
        const bool array = _open.back().array;
        _open.pop_back();
        return array ? _dom.end_array() : _dom.end_object();
    }
    void cut(string_t &text) {
        if (text.size() <= kMaxJsonTextBytes) return;
        longestText = std::max(longestText, text.size());
        std::size_t end = kMaxJsonTextBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // whole characters
        text.resize(end);
    }

    // This class is from the library's internal namespace, so an update of nlohmann's JSON may
    // change it.
    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    std::vector<std::string> *_topKeys;
    struct Open {
        std::size_t members;
        bool array;
    };
    std::vector<Open> _open;  // the containers being built, innermost last
    int _skipping = 0;        // depth inside a dropped container
    bool _dropNext = false;
};

}  // namespace

bool nestedTooDeeply(std::string_view utf8) {
    int depth = 0;
    bool inString = false;
    // Going byte by byte works on UTF-8, since the bytes of a multi-byte character are all 128 or
    // above and cannot look like a quote or bracket.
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
            // 64 open levels pass; the 65th ends the scan.
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Json parseJson(const QString &text, QString *error, QString *cut, std::vector<std::string> *topKeys) {
    const QByteArray utf8 = text.toUtf8();
    if (nestedTooDeeply(std::string_view(utf8.constData(), std::size_t(utf8.size())))) {
        if (error) *error = QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth);
        return Json(nlohmann::detail::value_t::discarded);
    }
    Json value;
    // The DOM builder writes into value by reference, so value is declared first and outlives it.
    LimitedDom dom(value, topKeys);
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &dom)) {
        if (error) *error = dom.message.isEmpty() ? QStringLiteral("invalid JSON") : dom.message;
        // Names read before the error would otherwise remain in the caller's list.
        if (topKeys) topKeys->clear();
        return Json(nlohmann::detail::value_t::discarded);
    }
    // Both numbers stay 0 unless something was dropped or cut, so *cut is left untouched for a
    // document within the limits.
    if (cut && (dom.largestContainer > 0 || dom.longestText > 0)) {
        QStringList what;
        if (dom.largestContainer > 0)
            what << QStringLiteral("a list or object of %1 members (the first %2 kept)")
                        .arg(dom.largestContainer)
                        .arg(kMaxJsonMembers);
        if (dom.longestText > 0)
            what << QStringLiteral("texts of up to %1 bytes (cut to %2)").arg(dom.longestText).arg(kMaxJsonTextBytes);
        *cut = QStringLiteral("answer cut to the limits: ") + what.join(QStringLiteral(", "));
    }
    return value;
}

ParseResult<std::vector<Station>> parseStations(const QString &body) {
    ParseResult<std::vector<Station>> result;
    const Json doc = parseJson(body, &result.error, &result.cut);
    if (doc.is_discarded()) return result;

    const Json *list = &doc;
    if (doc.is_object()) {
        // Static, because list still points to it after this block ends.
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
    std::vector<std::string> order;
    const Json doc = parseJson(body, &result.error, &result.cut, &order);
    if (doc.is_discarded()) return result;
    if (!doc.is_object()) {
        result.kind = result.ignored;
        return result;
    }
    // In document order; a repeated member stands where it first occurs, with its last value.
    result.value.reserve(doc.size());
    // The views point into the strings of order, which must not change while this set is in use.
    std::unordered_set<std::string_view> seen;
    seen.reserve(order.size());
    for (const std::string &name : order) {
        // Names b, a, b give the entries b, a.
        if (!seen.insert(name).second) continue;
        const auto member = doc.find(name);
        if (member == doc.end()) continue;
        StatusEntry entry{QString::fromStdString(name), std::nullopt};
        // The entry is kept without a status, so the id still shows up in indexStatuses() while
        // recordTrend() passes over it.
        if (member->is_object()) entry.status = LiveStatus::fromJson(*member);
        result.value.push_back(std::move(entry));
    }
    result.kind = result.ok;
    return result;
}

ParseResult<std::vector<ShowSlot>> parseSchedule(const QString &body) {
    ParseResult<std::vector<ShowSlot>> result;
    const Json doc = parseJson(body, &result.error, &result.cut);
    if (doc.is_discarded()) return result;
    // Unlike parseStations(), this accepts no object around the list; such a document is ignored
    // without an error text.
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
