// Fault injection for tests (only with --fault-injection): the next N requests to a path answer a
// chosen status, a body that is not JSON, or arrive late.
//
// Thread safety: all members may be called from any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tamsel::network {

struct Fault {
    std::optional<int> status;  // answer this status instead of the real answer
    bool notJson = false;       // answer an HTML page instead of JSON (status 200 unless given)
    int delayMs = 0;            // wait this long before answering
    int remaining = 1;          // for this many requests
};

// Reads {"path":"/fm/api/stations","status":503 | "notjson":true | "delayMs":2000,"count":2}.
// Returns the fault and its path, or a German error text.
struct FaultRequest {
    std::string path;
    Fault fault;
    std::string error;  // non-empty when the body was refused
};
FaultRequest parseFaultRequest(const std::string &body);

class FaultBoard {
public:
    void set(const std::string &path, const Fault &fault);
    // The fault for one request to the path, counting it down; nothing when none is armed.
    std::optional<Fault> take(const std::string &path);
    void clear();

private:
    std::mutex _mutex;
    std::map<std::string, Fault> _faults;
};

}  // namespace tamsel::network
