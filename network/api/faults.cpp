#include "faults.h"

#include <nlohmann/json.hpp>

namespace tamsel::network {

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
        if (!s->is_number_integer() || s->get<int>() < 100 || s->get<int>() > 599) {
            wanted.error = "\"status\" muss ein HTTP-Status zwischen 100 und 599 sein.";
            return wanted;
        }
        wanted.fault.status = s->get<int>();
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
        if (!d->is_number_integer() || d->get<int>() < 0 || d->get<int>() > 120000) {
            wanted.error = "\"delayMs\" muss zwischen 0 und 120000 liegen.";
            return wanted;
        }
        wanted.fault.delayMs = d->get<int>();
    }
    if (auto c = doc.find("count"); c != doc.end() && !c->is_null()) {
        if (!c->is_number_integer() || c->get<int>() < 1) {
            wanted.error = "\"count\" muss eine ganze Zahl ab 1 sein.";
            return wanted;
        }
        wanted.fault.remaining = c->get<int>();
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
