// Fault injection for tests (only with --fault-injection): the next N requests to a path answer a
// chosen status, arrive late, or come with a damaged body: not JSON, JSON of the wrong shape or
// with the wrong value types, invalid UTF-8, empty, padded to a large size, cut off halfway, or
// dripping one byte at a time.
//
// Thread safety: all members may be called from any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tamsel::network {

// What the body of a faulty answer is.
enum class FaultBody {
    real,        // the real answer (only the status or the delay is changed)
    notJson,     // an HTML page
    wrongShape,  // a JSON text where an object or array is expected
    wrongTypes,  // the real answer with texts as numbers and numbers as texts
    badUtf8,     // the real answer with an invalid UTF-8 sequence after every text value
    empty,       // no body at all
    large,       // the real answer after blanks, sizeBytes in all
    cut,         // the real answer announced in full, the connection closed after its first half
    drip,        // the real answer, one byte every dripMs
};

struct Fault {
    std::optional<int> status;  // answer this status instead of the real one
    FaultBody body = FaultBody::real;
    int delayMs = 0;                            // wait this long before answering
    int remaining = 1;                          // for this many requests
    std::string method;                         // only requests of this method ("GET", "POST"); empty: any
    std::size_t sizeBytes = 20u * 1024 * 1024;  // body size of FaultBody::large
    int dripMs = 1000;                          // pause between two bytes of FaultBody::drip

    // True when the body is built from the real answer, which the server then fetches first.
    bool needsRealAnswer() const;
};

// Reads {"path":"/fm/api/stations", "status":503 | "body":"types" | "notjson":true | "delayMs":2000,
// "count":2, "method":"POST", "sizeBytes":N, "dripMs":N}. Returns the fault and its path, or a German
// error text.
struct FaultRequest {
    std::string path;
    Fault fault;
    std::string error;  // non-empty when the body was refused
};
FaultRequest parseFaultRequest(const std::string &body);

// The names that "body" accepts, in the order of FaultBody.
const char *faultBodyName(FaultBody body);

// The damaged bodies, built from a real JSON answer (an answer that is no JSON stays as it is).
std::string withWrongTypes(const std::string &json);
std::string withBadUtf8(const std::string &json);
std::string paddedTo(const std::string &body, std::size_t sizeBytes);
std::string notJsonPage();
std::string wrongShapeJson();

class FaultBoard {
public:
    void set(const std::string &path, const Fault &fault);
    // The fault for one request to the path, counting it down; nothing when none is armed for the
    // path and this method.
    std::optional<Fault> take(const std::string &method, const std::string &path);
    void clear();

private:
    std::mutex _mutex;
    std::map<std::string, Fault> _faults;
};

}  // namespace tamsel::network
