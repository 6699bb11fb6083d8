/*
 * Parses the JSON request that arms a fault, builds the damaged answer bodies, and keeps the armed
 * faults by path. A request text goes through parseFaultRequest, whose result holds either a
 * usable path and fault or an error text, and the board then stores the fault until take() has
 * handed it out often enough. The body builders are pure functions from text to text. The only
 * shared state is the board's map, which is read and changed under its mutex.
 */
#include "faults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace tamsel::network {

namespace {

// Index i is the name of the FaultBody with value i. Both faultBodyName and parseFaultRequest cast
// between the two, so a value added to the enum needs its name at the same place here.
constexpr std::array bodyNames{"real", "notjson", "shape", "types", "utf8", "empty", "large", "cut", "drip"};

// A private-use character put after every text value, replaced by an invalid sequence once the
// document is written (the writer itself only writes valid UTF-8).
constexpr const char *marker = "\xEE\x80\x80";       // U+E000
// 0xC3 opens a two-byte character, but 0x28 is a plain "(", so a strict decoder fails at this
// point.
constexpr const char *invalidSequence = "\xC3\x28";  // a lead byte followed by no continuation byte

// Walks the document recursively and swaps the type of each leaf, keeping keys, nesting and member
// order. {"name":"Pop","listeners":12,"onAir":true} becomes
// {"name":3,"listeners":"12","onAir":"ja"}.
nlohmann::ordered_json retyped(const nlohmann::ordered_json &value) {
    using json = nlohmann::ordered_json;
    switch (value.type()) {
        case json::value_t::object: {
            json out = json::object();
            for (const auto &[key, member] : value.items()) out[key] = retyped(member);
            return out;
        }
        case json::value_t::array: {
            json out = json::array();
            for (const auto &element : value) out.push_back(retyped(element));
            return out;
        }
        case json::value_t::string:
            // The number is the length in bytes, not in characters: "Pop" gives 3, "ü" gives 2.
            return static_cast<std::int64_t>(value.get_ref<const std::string &>().size());
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return value.dump();
        case json::value_t::boolean:
            return value.get<bool>() ? "ja" : "nein";
        // Null has no opposite type here and stays null.
        default:
            return value;
    }
}

// Copies the document with the marker after each text value. Member names are copied unchanged, so
// a client can still find its keys.
nlohmann::ordered_json marked(const nlohmann::ordered_json &value) {
    using json = nlohmann::ordered_json;
    if (value.is_object()) {
        json out = json::object();
        for (const auto &[key, member] : value.items()) out[key] = marked(member);
        return out;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const auto &element : value) out.push_back(marked(element));
        return out;
    }
    if (value.is_string()) return value.get<std::string>() + marker;
    return value;
}

// A JSON integer as written, none for any other value. Integers beyond the signed 64-bit range
// read as its largest value, which every range check below refuses.
std::optional<std::int64_t> wholeNumber(const nlohmann::json &value) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    // The unsigned test has to come first, because is_number_integer() is also true for unsigned
    // values and 2^63 would then turn negative. A number written as 200.0 is a float and gives
    // none.
    if (value.is_number_unsigned()) return std::min<std::uint64_t>(value.get<std::uint64_t>(), std::uint64_t(largest));
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

}  // namespace

// Body kinds not listed here give false, so a new kind that is derived from the real answer has to
// be added to the list.
bool Fault::needsRealAnswer() const {
    switch (body) {
        case FaultBody::wrongTypes:
        case FaultBody::badUtf8:
        case FaultBody::large:
        case FaultBody::cut:
        case FaultBody::drip:
            return true;
        default:
            return false;
    }
}

// at() throws std::out_of_range for a value that has no name.
const char *faultBodyName(FaultBody body) { return bodyNames.at(static_cast<std::size_t>(body)); }

// Checks the keys one after another and returns at the first bad one. Fields read before that keep
// their values, so the caller must look at error first: a status of 503 followed by a delayMs of
// -1 returns both the 503 and an error.
FaultRequest parseFaultRequest(const std::string &body) {
    FaultRequest wanted;
    // The last argument turns parse exceptions off; broken JSON comes back as a discarded value
    // instead.
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        wanted.error = "Erwartet wird ein JSON-Objekt.";
        return wanted;
    }
    auto path = doc.find("path");
    // The order of these tests matters: the type is checked before the text is read, and emptiness
    // before its first character.
    if (path == doc.end() || !path->is_string() || path->get<std::string>().empty() ||
        path->get<std::string>()[0] != '/') {
        wanted.error = "\"path\" muss ein Pfad sein, der mit / beginnt.";
        return wanted;
    }
    wanted.path = path->get<std::string>();
    // For this and the other optional keys null means the same as a missing key. "path" and
    // "notjson" are stricter and refuse null.
    if (auto s = doc.find("status"); s != doc.end() && !s->is_null()) {
        const auto status = wholeNumber(*s);
        if (!status || *status < 100 || *status > 599) {
            wanted.error = "\"status\" muss ein HTTP-Status zwischen 100 und 599 sein.";
            return wanted;
        }
        wanted.fault.status = int(*status);
    }
    // Both spellings are accepted. False changes nothing, it does not take back a body chosen
    // otherwise.
    for (const char *key : {"notjson", "notJson"}) {
        if (auto n = doc.find(key); n != doc.end()) {
            if (!n->is_boolean()) {
                wanted.error = "\"notjson\" muss true oder false sein.";
                return wanted;
            }
            if (n->get<bool>()) wanted.fault.body = FaultBody::notJson;
        }
    }
    // Read after "notjson", so it wins when both are given: {"notjson":true,"body":"cut"} ends as
    // cut.
    if (auto b = doc.find("body"); b != doc.end() && !b->is_null()) {
        bool known = false;
        // A value that is no text leaves known false and so gets the same error as an unknown
        // name.
        if (b->is_string()) {
            for (std::size_t i = 0; i < bodyNames.size(); ++i) {
                if (b->get<std::string>() == bodyNames[i]) {
                    wanted.fault.body = static_cast<FaultBody>(i);
                    known = true;
                }
            }
        }
        if (!known) {
            wanted.error =
                "\"body\" muss einer dieser Texte sein: notjson, shape, types, utf8, empty, large, cut, drip.";
            return wanted;
        }
    }
    if (auto d = doc.find("delayMs"); d != doc.end() && !d->is_null()) {
        const auto delay = wholeNumber(*d);
        if (!delay || *delay < 0 || *delay > 120000) {
            wanted.error = "\"delayMs\" muss zwischen 0 und 120000 liegen.";
            return wanted;
        }
        wanted.fault.delayMs = int(*delay);
    }
    if (auto c = doc.find("count"); c != doc.end() && !c->is_null()) {
        const auto count = wholeNumber(*c);
        // There is no upper limit to refuse: a count beyond the int range is lowered to the
        // largest int.
        if (!count || *count < 1) {
            wanted.error = "\"count\" muss eine ganze Zahl ab 1 sein.";
            return wanted;
        }
        // More requests than any test makes: armed for good.
        wanted.fault.remaining = int(std::min<std::int64_t>(*count, std::numeric_limits<int>::max()));
    }
    if (auto m = doc.find("method"); m != doc.end() && !m->is_null()) {
        // The comparison is exact, so "get" is refused. Without this key the method stays empty
        // and the fault fits any method.
        if (!m->is_string() || (m->get<std::string>() != "GET" && m->get<std::string>() != "POST")) {
            wanted.error = "\"method\" muss GET oder POST sein.";
            return wanted;
        }
        wanted.fault.method = m->get<std::string>();
    }
    if (auto s = doc.find("sizeBytes"); s != doc.end() && !s->is_null()) {
        const auto size = wholeNumber(*s);
        if (!size || *size < 1 || *size > 64 * 1024 * 1024) {
            wanted.error = "\"sizeBytes\" muss zwischen 1 und 67108864 liegen.";
            return wanted;
        }
        wanted.fault.sizeBytes = std::size_t(*size);
    }
    if (auto d = doc.find("dripMs"); d != doc.end() && !d->is_null()) {
        const auto drip = wholeNumber(*d);
        if (!drip || *drip < 1 || *drip > 60000) {
            wanted.error = "\"dripMs\" muss zwischen 1 und 60000 liegen.";
            return wanted;
        }
        wanted.fault.dripMs = int(*drip);
    }
    // A fault has to change something. A delay of 0 or the body "real" alone is refused, as is a
    // request with only a count or a method.
    if (!wanted.fault.status && wanted.fault.body == FaultBody::real && wanted.fault.delayMs == 0)
        wanted.error = "Angeben: \"status\", \"body\", \"notjson\" oder \"delayMs\".";
    return wanted;
}

std::string withWrongTypes(const std::string &json) {
    auto doc = nlohmann::ordered_json::parse(json, nullptr, false);
    if (doc.is_discarded()) return json;
    // dump() without arguments writes compact JSON, so blanks and line breaks of the original are
    // lost.
    return retyped(doc).dump();
}

std::string withBadUtf8(const std::string &json) {
    auto doc = nlohmann::ordered_json::parse(json, nullptr, false);
    if (doc.is_discarded()) return json;
    // The third argument keeps non-ASCII characters as raw bytes. With true the marker would be
    // written as an escape sequence and the search below would not find it.
    std::string out = marked(doc).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const std::string from = marker;
    // The search goes on 2 bytes further, the length of the sequence just put in for the 3-byte
    // marker. A U+E000 that was already in the document is replaced as well.
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 2))
        out.replace(at, from.size(), invalidSequence);
    return out;
}

// The blanks go in front, where JSON allows them, so a padded JSON body still parses. A 10-byte
// body with sizeBytes 15 gets 5 blanks; a body that is already long enough is returned uncut.
std::string paddedTo(const std::string &body, std::size_t sizeBytes) {
    if (body.size() >= sizeBytes) return body;
    std::string out(sizeBytes - body.size(), ' ');
    out += body;
    return out;
}

std::string notJsonPage() {
    return "<!DOCTYPE html><html><head><title>Fehler</title></head>"
           "<body><h1>Simulierte Störung</h1></body></html>";
}

// The inner quotes make this a valid JSON document, so parsing succeeds and only a check of the
// shape can notice it.
std::string wrongShapeJson() { return "\"Simulierte Störung\""; }

// There is one fault per path: a second call replaces the first with its count and method, even
// when the two are meant for different methods.
void FaultBoard::set(const std::string &path, const Fault &fault) {
    std::lock_guard lock(_mutex);
    _faults[path] = fault;
}

std::optional<Fault> FaultBoard::take(const std::string &method, const std::string &path) {
    std::lock_guard lock(_mutex);
    auto it = _faults.find(path);
    if (it == _faults.end()) return std::nullopt;
    // A request with another method leaves the count as it is.
    if (!it->second.method.empty() && it->second.method != method) return std::nullopt;
    // Copied before the countdown, because erase() destroys the stored fault. With a count of 1
    // this request still gets the fault and the next one finds none.
    Fault f = it->second;
    if (--it->second.remaining <= 0) _faults.erase(it);
    return f;
}

void FaultBoard::clear() {
    std::lock_guard lock(_mutex);
    _faults.clear();
}

}  // namespace tamsel::network
