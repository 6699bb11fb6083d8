// Test fixture: the whole local Tamsel FM network (Icecast with the generated music, one source
// per live station, tamsel-network) started through network/start on free loopback ports, and
// stopped again.
//
// Contract:
// - start() blocks until network/start printed its "API" and "STREAM" lines, or fails after
//   `startTimeout` with the script's own output in the error text. Nothing else of the test runs
//   meanwhile; no event loop is needed.
// - stop(), and the destructor, end the script with SIGTERM (it stops every child it started) and,
//   should anything survive the grace period, kill the script's whole process group. The script
//   also gets SIGTERM if the test process dies first, so a crashed test leaves nothing running.
// - Everything listens on 127.0.0.1 only. Song requests go to a fresh state folder that is
//   removed at the end, unless `stateDir` names one to keep across restarts.
// - Not thread-safe; use one instance from the test's thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tamsel::testing {

struct LocalNetworkOptions {
    bool faultInjection = true;     // the /_test/... paths of the API server
    bool simulate = false;          // simulated audience and studio (off: real listener counts)
    bool streamFront = false;       // the station list leads to the relay, where stream faults apply
    double sourceRestartDelay = 3;  // seconds a cut station stays off the air
    std::string stateDir;           // empty: a fresh folder, removed by stop()
    // "NAME=value" entries added to (or replacing in) the environment of network/start and the
    // programs it starts, e.g. a PATH that finds a stand-in for one of them first.
    std::vector<std::string> environment;
    std::chrono::seconds startTimeout{90};
};

class LocalNetwork {
public:
    // Starts the network; on failure returns null and sets `error` (when given).
    static std::unique_ptr<LocalNetwork> start(const LocalNetworkOptions &options = {}, std::string *error = nullptr);
    ~LocalNetwork();
    LocalNetwork(const LocalNetwork &) = delete;
    LocalNetwork &operator=(const LocalNetwork &) = delete;

    // Base addresses as the script printed them, e.g. "http://127.0.0.1:41234" (no slash at the end).
    const std::string &apiBase() const { return _apiBase; }
    const std::string &streamBase() const { return _streamBase; }
    // Icecast, where the station mounts are ("<icecastBase>/pop.mp3"); empty if not reported.
    const std::string &icecastBase() const { return _icecastBase; }
    // The script's private folder of passwords and generated configs; removed when it stops.
    const std::string &runtimeDir() const { return _runtimeDir; }
    const std::string &stateDir() const { return _stateDir; }
    pid_t pid() const { return _pid; }
    bool running() const { return _pid > 0; }

    // Everything the script and its children wrote to standard error so far (kept after stop()).
    std::string log() const;
    // Pids of the processes in the script's process group (the script and its children).
    std::vector<pid_t> processGroup() const;

    // Sends `signal` and waits up to `grace` for the script to end; then kills the process group.
    // Returns true when the script ended by itself within the grace period.
    bool stop(int signal = 15 /* SIGTERM */, std::chrono::seconds grace = std::chrono::seconds(20));

private:
    LocalNetwork() = default;

    pid_t _pid = -1;
    int _stdout = -1;
    std::string _logPath;
    std::string _apiBase;
    std::string _streamBase;
    std::string _icecastBase;
    std::string _runtimeDir;
    std::string _stateDir;
    bool _ownsStateDir = false;
};

// The repository's folder (network/start, network/content/catalogue.json live below it).
std::string sourceDirectory();
// The build folder; the generated music is in its network/music/.
std::string binaryDirectory();

// Minimal blocking HTTP/1.0 GET to 127.0.0.1 for tests: status code and body ("" and -1 when
// nothing answers within `timeout`).
struct HttpResult {
    int status = -1;
    std::string headers;
    std::string body;
};
HttpResult httpGet(const std::string &url, std::chrono::milliseconds timeout = std::chrono::seconds(5));
HttpResult httpPost(const std::string &url, const std::string &jsonBody,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace tamsel::testing
