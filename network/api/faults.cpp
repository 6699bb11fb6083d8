#include "faults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tamsel::network {

namespace {

// A JSON integer as written, none for any other value. Integers beyond the signed 64-bit range
// read as its largest value, which every range check below refuses.
std::optional<std::int64_t> wholeNumber(const nlohmann::json &value) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    if (value.is_number_unsigned()) return std::min<std::uint64_t>(value.get<std::uint64_t>(), std::uint64_t(largest));
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

}  // namespace

FaultRequest parseFaultRequest(const std::string &body) {
    FaultRequest wanted;
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        wanted.error = "Erwartet wird ein JSON-Objekt.";
        return wanted;
    }
    auto path = doc.find("path");
    if (path == doc.end() || !path->is_string() || path->get<std::string>().empty() ||
        path->get<std::string>()[0] != '/') {
        wanted.error = "\"path\" muss ein Pfad sein, der mit / beginnt.";
        return wanted;
    }
    wanted.path = path->get<std::string>();
    if (auto s = doc.find("status"); s != doc.end() && !s->is_null()) {
        const auto status = wholeNumber(*s);
        if (!status || *status < 100 || *status > 599) {
            wanted.error = "\"status\" muss ein HTTP-Status zwischen 100 und 599 sein.";
            return wanted;
        }
        wanted.fault.status = int(*status);
    }
    for (const char *key : {"notjson", "notJson"}) {
        if (auto n = doc.find(key); n != doc.end()) {
            if (!n->is_boolean()) {
                wanted.error = "\"notjson\" muss true oder false sein.";
                return wanted;
            }
            wanted.fault.notJson = wanted.fault.notJson || n->get<bool>();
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
        if (!count || *count < 1) {
            wanted.error = "\"count\" muss eine ganze Zahl ab 1 sein.";
            return wanted;
        }
        // More requests than any test makes: armed for good.
        wanted.fault.remaining = int(std::min<std::int64_t>(*count, std::numeric_limits<int>::max()));
    }
    if (!wanted.fault.status && !wanted.fault.notJson && wanted.fault.delayMs == 0)
        wanted.error = "Angeben: \"status\", \"notjson\" oder \"delayMs\".";
    return wanted;
}

void FaultBoard::set(const std::string &path, const Fault &fault) {
    std::lock_guard lock(_mutex);
    _faults[path] = fault;
}

std::optional<Fault> FaultBoard::take(const std::string &path) {
    std::lock_guard lock(_mutex);
    auto it = _faults.find(path);
    if (it == _faults.end()) return std::nullopt;
    Fault f = it->second;
    if (--it->second.remaining <= 0) _faults.erase(it);
    return f;
}

void FaultBoard::clear() {
    std::lock_guard lock(_mutex);
    _faults.clear();
}

}  // namespace tamsel::network
