#pragma once
// The stand-in API (tamsel-network with fault injection, no simulation) on free loopback ports,
// with a stream server's status document served from a thread of the test, a fresh request
// database and the real catalogue. Started by the constructor, stopped (SIGTERM) by the
// destructor. arm() and reset() drive the fault injection.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QString>

#include <filesystem>
#include <string>
#include <thread>

namespace tamsel::test {

class StandInNetwork {
public:
    StandInNetwork();
    ~StandInNetwork();
    StandInNetwork(const StandInNetwork &) = delete;
    StandInNetwork &operator=(const StandInNetwork &) = delete;

    bool running() const { return !_api.empty() && !_stream.empty(); }
    QString apiBase() const { return QString::fromStdString(_api); }
    QString streamBase() const { return QString::fromStdString(_stream); }

    // POSTs the fault to the server that serves the path (the stream server for /api/stream/...).
    // Returns the server's error text, empty when the fault is armed.
    std::string arm(const nlohmann::json &fault);
    void reset();

private:
    httplib::Server _icecast;  // the status document of the streams
    std::thread _icecastThread;
    std::filesystem::path _dir;
    pid_t _pid = 0;
    std::string _api;
    std::string _stream;
};

}  // namespace tamsel::test
