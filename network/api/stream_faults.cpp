/*
 * Turns a JSON request into a checked stream fault and keeps the armed faults of each mount on a
 * time line. A parsed fault goes through arm() into a per-mount list; the query methods then ask
 * active() which entries apply at the given moment. Expired entries are dropped during those
 * queries, so no timer is needed. One mutex guards the whole board, and the noise generator keeps
 * its state with the caller instead.
 */
#include "stream_faults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>

namespace tamsel::network {

namespace {

// A JSON number of seconds, whole or not; none for anything else.
std::optional<double> seconds(const nlohmann::json &value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

// Rounds to the nearest millisecond instead of truncating, so 1.5 becomes 1500 ms.
std::chrono::milliseconds toMillis(double s) { return std::chrono::milliseconds(std::llround(s * 1000.0)); }

}  // namespace

// Stops at the first problem and reports it in error. Fields read before that point stay filled
// in, so a caller has to look at error before using mount or fault.
StreamFaultRequest parseStreamFaultRequest(const std::string &body) {
    StreamFaultRequest wanted;
    // With exceptions switched off, malformed JSON comes back as a discarded value and takes the
    // same path as a non-object.
    const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        wanted.error = "Erwartet wird ein JSON-Objekt.";
        return wanted;
    }
    // regex_match has to cover the whole string, so "/rock.mp3" passes while "/a/rock.mp3" and
    // "/rock.mp3?x" do not. Being static, the pattern is compiled only once.
    static const std::regex mountPattern(R"(/[A-Za-z0-9_-]+\.(mp3|aac))");
    const auto mount = doc.find("mount");
    if (mount == doc.end() || !mount->is_string() || !std::regex_match(mount->get<std::string>(), mountPattern)) {
        wanted.error = "\"mount\" muss ein Mount wie \"/rock.mp3\" sein.";
        return wanted;
    }
    wanted.mount = mount->get<std::string>();
    const auto kind = doc.find("fault");
    const std::string name = kind != doc.end() && kind->is_string() ? kind->get<std::string>() : "";
    if (name == "404")
        wanted.fault.kind = StreamFaultKind::notFound;
    else if (name == "garbage")
        wanted.fault.kind = StreamFaultKind::garbage;
    else if (name == "slow")
        wanted.fault.kind = StreamFaultKind::slow;
    else {
        wanted.error = "\"fault\" muss einer dieser Texte sein: 404, garbage, slow.";
        return wanted;
    }
    constexpr double longest = 24 * 3600;
    // Both keys share one range check and write through a pointer into the fault. A missing or
    // null key keeps the default of zero: no delay, or no end.
    for (const auto &[key, target] :
         {std::pair{"seconds", &wanted.fault.duration}, {"afterSeconds", &wanted.fault.after}}) {
        const auto value = doc.find(key);
        if (value == doc.end() || value->is_null()) continue;
        const auto s = seconds(*value);
        if (!s || *s < 0 || *s > longest) {
            wanted.error = std::string("\"") + key + "\" muss zwischen 0 und 86400 Sekunden liegen.";
            return wanted;
        }
        *target = toMillis(*s);
    }
    if (const auto rate = doc.find("bytesPerSecond"); rate != doc.end() && !rate->is_null()) {
        if (!rate->is_number_integer() || rate->get<std::int64_t>() < 1 || rate->get<std::int64_t>() > 100'000'000) {
            wanted.error = "\"bytesPerSecond\" muss eine ganze Zahl zwischen 1 und 100000000 sein.";
            return wanted;
        }
        wanted.fault.bytesPerSecond = std::size_t(rate->get<std::int64_t>());
    }
    // Zero can only mean that no rate was given, since the check above refuses anything below 1.
    if (wanted.fault.kind == StreamFaultKind::slow && wanted.fault.bytesPerSecond == 0) {
        wanted.error = "Zu \"slow\" gehört \"bytesPerSecond\".";
        return wanted;
    }
    // Has to follow the duration parsing, because noise at the start of a connection needs a
    // length of its own. The count check below in turn relies on perConnection being set here.
    if (const auto at = doc.find("at"); at != doc.end() && !at->is_null()) {
        if (wanted.fault.kind != StreamFaultKind::garbage || !at->is_string() || at->get<std::string>() != "start") {
            wanted.error = "\"at\" gibt es nur als \"start\" zu \"garbage\".";
            return wanted;
        }
        if (wanted.fault.duration.count() == 0) {
            wanted.error = "Zu \"at\": \"start\" gehört \"seconds\".";
            return wanted;
        }
        wanted.fault.perConnection = true;
    }
    if (const auto count = doc.find("count"); count != doc.end() && !count->is_null()) {
        if (!wanted.fault.perConnection || !count->is_number_integer() || count->get<std::int64_t>() < 1) {
            wanted.error = "\"count\" gibt es nur zu \"at\": \"start\", als ganze Zahl ab 1.";
            return wanted;
        }
        // Clamped before narrowing, so a count beyond the int range becomes the largest int rather
        // than wrapping.
        wanted.fault.count = int(std::min<std::int64_t>(count->get<std::int64_t>(), std::numeric_limits<int>::max()));
    }
    return wanted;
}

void fillWithNoise(char *data, std::size_t size, std::uint64_t &state) {
    // Xorshift never leaves an all-zero state and would produce only zero bytes, so zero is
    // swapped for a nonzero seed.
    if (state == 0) state = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < size; ++i) {
        // xorshift64: fast, and good enough that no decoder takes the noise for a format
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const auto byte = static_cast<unsigned char>(state >> 24);
        // 0xFF is mapped to 0x7F, which upholds the promise that no noise byte has all bits set.
        data[i] = static_cast<char>(byte == 0xFF ? 0x7F : byte);
    }
}

// Faults add up: a new one joins those already armed for the mount. With after = 5 s and duration
// = 10 s, a fault armed at t = 0 is on from 5 s up to, but not including, 15 s.
void StreamFaultBoard::arm(const std::string &mount, const StreamFault &fault, StreamClock::time_point now) {
    std::lock_guard lock(_mutex);
    Armed armed{fault, now + fault.after, std::nullopt};
    // A fault per connection lasts until its connections are used up; its seconds are theirs.
    if (fault.duration.count() > 0 && !fault.perConnection) armed.until = armed.from + fault.duration;
    _faults[mount].push_back(armed);
}

void StreamFaultBoard::clear() {
    std::lock_guard lock(_mutex);
    _faults.clear();
}

// The caller must already hold _mutex; locking here again would deadlock. The returned pointers
// lead into the stored list, so they are good only until the lock is released, as a later arm() or
// cleanup may move the entries.
std::vector<StreamFaultBoard::Armed *> StreamFaultBoard::active(const std::string &mount, StreamClock::time_point now) {
    std::vector<Armed *> on;
    const auto it = _faults.find(mount);
    if (it == _faults.end()) return on;
    auto &list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [now](const Armed &a) {
                                  // A fault goes once its end is reached or its connections are
                                  // used up. One that has not started yet is kept but not
                                  // returned.
                                  return (a.until && now >= *a.until) || (a.fault.perConnection && a.fault.count <= 0);
                              }),
               list.end());
    for (auto &a : list)
        if (now >= a.from) on.push_back(&a);
    return on;
}

bool StreamFaultBoard::notFound(const std::string &mount, StreamClock::time_point now) {
    std::lock_guard lock(_mutex);
    for (const Armed *a : active(mount, now))
        if (a->fault.kind == StreamFaultKind::notFound) return true;
    return false;
}

// Call it once per new connection, since each hit uses up one. With count 2, two calls return the
// duration, and the third finds the entry removed and returns zero. If several such faults are on,
// the one armed first is spent first.
std::chrono::milliseconds StreamFaultBoard::garbageAtConnect(const std::string &mount, StreamClock::time_point now) {
    std::lock_guard lock(_mutex);
    for (Armed *a : active(mount, now)) {
        if (a->fault.kind != StreamFaultKind::garbage || !a->fault.perConnection) continue;
        --a->fault.count;
        return a->fault.duration;
    }
    return std::chrono::milliseconds(0);
}

// Covers only time-based garbage; per-connection faults are skipped because garbageAtConnect has
// already handed their noise to a single connection.
bool StreamFaultBoard::garbage(const std::string &mount, StreamClock::time_point now) {
    std::lock_guard lock(_mutex);
    for (const Armed *a : active(mount, now))
        if (a->fault.kind == StreamFaultKind::garbage && !a->fault.perConnection) return true;
    return false;
}

std::optional<std::size_t> StreamFaultBoard::rateCap(const std::string &mount, StreamClock::time_point now) {
    std::lock_guard lock(_mutex);
    // Stays empty until a slow fault is found, then keeps the minimum: rates of 16000 and 8000
    // give 8000.
    std::optional<std::size_t> cap;
    for (const Armed *a : active(mount, now))
        if (a->fault.kind == StreamFaultKind::slow)
            cap = std::min(cap.value_or(a->fault.bytesPerSecond), a->fault.bytesPerSecond);
    return cap;
}

}  // namespace tamsel::network
