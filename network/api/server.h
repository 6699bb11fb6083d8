// tamsel-network: the API server and the stream-status server of the local Tamsel FM network, two
// HTTP servers on 127.0.0.1.
//
//   API server:    /fm/api/stations, /fm/api/schedule, /fm/api/requests (GET, POST),
//                  /fm/api/spotify?url=, /fm/api/weather/germany, /fm/api/weather?city=
//   stream server: /api/stream/statuses (from the stream server's /status-json.xsl on every
//                  request), /fm-logo.png, /<station>.mp3 (a relay of the stream server's mount)
//   both, only with faultInjection: POST /_test/fault, /_test/stream-fault, /_test/reset,
//                  /_test/cut
#pragma once

#include <memory>
#include <string>

namespace tamsel::network {

struct Options {
    int apiPort = 0;               // 0 picks a free port
    int streamPort = 0;            // 0 picks a free port
    std::string icecastUrl;        // where the audio streams are, e.g. http://127.0.0.1:8412
    std::string icecastAdminFile;  // two lines: admin user, admin password (may be empty)
    std::string cataloguePath;     // may be empty: no link resolution then
    std::string dbPath;            // SQLite file of the song requests
    bool faultInjection = false;
    bool simulate = true;      // simulated audience and studio
    bool streamFront = false;  // the station list's stream addresses lead through the relay
};

struct ParsedOptions {
    Options options;
    bool help = false;
    std::string error;  // non-empty when the command line was refused
};

ParsedOptions parseOptions(int argc, const char *const *argv);
std::string usageText();

class NetworkServer {
public:
    // Loads the catalogue and opens the database; throws std::runtime_error when either fails.
    explicit NetworkServer(Options options);
    ~NetworkServer();
    NetworkServer(const NetworkServer &) = delete;
    NetworkServer &operator=(const NetworkServer &) = delete;

    // Binds both servers to 127.0.0.1; throws std::runtime_error when a port is taken.
    void bind();
    int apiPort() const;
    int streamPort() const;

    // Serves until stop() is called (from any thread).
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace tamsel::network
