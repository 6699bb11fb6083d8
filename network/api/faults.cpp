#include "faults.h"

#include <nlohmann/json.hpp>

namespace tamsel::network {

FaultSpec parseFaultSpec(const std::string &body) {
    FaultSpec spec;
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        spec.error = "Erwartet wird ein JSON-Objekt.";
        return spec;
    }
    auto path = doc.find("path");
    if (path == doc.end() || !path->is_string() || path->get<std::string>().empty() ||
        path->get<std::string>()[0] != '/') {
        spec.error = "\"path\" muss ein Pfad sein, der mit / beginnt.";
        return spec;
    }
    spec.path = path->get<std::string>();
    if (auto s = doc.find("status"); s != doc.end() && !s->is_null()) {
        if (!s->is_number_integer() || s->get<int>() < 100 || s->get<int>() > 599) {
            spec.error = "\"status\" muss ein HTTP-Status zwischen 100 und 599 sein.";
            return spec;
        }
        spec.fault.status = s->get<int>();
    }
    for (const char *key : {"notjson", "notJson"}) {
        if (auto n = doc.find(key); n != doc.end()) {
            if (!n->is_boolean()) {
                spec.error = "\"notjson\" muss true oder false sein.";
                return spec;
            }
            spec.fault.notJson = spec.fault.notJson || n->get<bool>();
        }
    }
    if (auto d = doc.find("delayMs"); d != doc.end() && !d->is_null()) {
        if (!d->is_number_integer() || d->get<int>() < 0 || d->get<int>() > 120000) {
            spec.error = "\"delayMs\" muss zwischen 0 und 120000 liegen.";
            return spec;
        }
        spec.fault.delayMs = d->get<int>();
    }
    if (auto c = doc.find("count"); c != doc.end() && !c->is_null()) {
        if (!c->is_number_integer() || c->get<int>() < 1) {
            spec.error = "\"count\" muss eine ganze Zahl ab 1 sein.";
            return spec;
        }
        spec.fault.remaining = c->get<int>();
    }
    if (!spec.fault.status && !spec.fault.notJson && spec.fault.delayMs == 0)
        spec.error = "Angeben: \"status\", \"notjson\" oder \"delayMs\".";
    return spec;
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
