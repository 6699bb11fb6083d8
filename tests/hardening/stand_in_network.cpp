/*
 * Gives tests a radio backend on loopback. An HTTP server on a thread of this process answers one
 * fixed Icecast status document, and a child process that is told its address serves the API and
 * the stream endpoints. The constructor starts the thread first, then the child, and reads the
 * child's output until both base addresses are known; if they do not come, the object still exists
 * but running() is false. arm() and reset() talk to the child through those addresses. The
 * destructor ends the child before the status server, then removes the temporary folder.
 */
#include "stand_in_network.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <stdexcept>
#include <vector>

extern char **environ;

namespace tamsel::test {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The listen URL is only text in the document: the status server has no route for it. The listener
// count doubles as the peak.
json mount(const std::string &id, const std::string &title, int listeners) {
    return {{"listenurl", "http://127.0.0.1:8000/" + id + ".mp3"},
            {"title", title},
            {"listeners", listeners},
            {"listener_peak", listeners},
            {"bitrate", 128},
            {"samplerate", 44100},
            {"channels", 2},
            {"server_type", "audio/mpeg"},
            {"genre", "Pop"}};
}

}  // namespace

StandInNetwork::StandInNetwork() {
    // The three mounts become a JSON array because they are objects; lists of pairs that begin
    // with a text become objects. The result is serialised once and copied into the handler, so
    // the server's thread shares no changing data with the test.
    const std::string status =
        json{{"icestats",
              {{"admin", "x"},
               {"source",
                {mount("pop", "Lena Sommerfeld - Sonnenstrahl über Köln", 12), mount("rock", "Stahlwerk - Funken", 7),
                 mount("schlager", "Heidi Lenz - Sommerwind", 3)}}}}}
            .dump();
    _icecast.Get("/status-json.xsl", [status](const httplib::Request &, httplib::Response &res) {
        res.set_content(status, "application/json");
    });
    // Bound here and not on the thread, because the port must be known when the child's arguments
    // are built.
    const int icecastPort = _icecast.bind_to_any_port("127.0.0.1");
    _icecastThread = std::thread([this] { _icecast.listen_after_bind(); });

    std::random_device seed;
    // The process id and a random number keep parallel test programs, and several instances in one
    // program, out of each other's folders.
    _dir = std::filesystem::temp_directory_path() /
           ("tamsel-faults-" + std::to_string(getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(_dir);

    std::vector<std::string> args{TAMSEL_NETWORK_PROGRAM,
                                  "--api-port",
                                  "0",
                                  "--stream-port",
                                  "0",
                                  "--icecast-url",
                                  "http://127.0.0.1:" + std::to_string(icecastPort),
                                  "--db",
                                  (_dir / "requests.sqlite").string(),
                                  "--catalogue",
                                  TAMSEL_CATALOGUE_FILE,
                                  "--fault-injection",
                                  "--no-simulate"};
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    const std::string log = (_dir / "network.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe that is read below; its errors go to a log in
    // the temporary folder.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char *> argv;
    // The pointers lead into the strings of args, which must not change before posix_spawn has
    // returned.
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the write end open, a child that exits early would not end the pipe, and
    // the loop below would wait out its full 20 s.
    close(out[1]);
    if (rc != 0) {
        // Zero tells the destructor that there is no child to signal.
        _pid = 0;
        close(out[0]);
        return;
    }
    // The two address lines, within 20 s.
    std::string buffer;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (_api.empty() || _stream.empty()) {
        // Worked out anew in each round, so output that arrives in small pieces cannot stretch the
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0ms || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[256];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
            const std::string line = buffer.substr(0, nl);
            if (line.rfind("API ", 0) == 0) _api = line.substr(4);
            if (line.rfind("STREAM ", 0) == 0) _stream = line.substr(7);
        }
    }
    close(out[0]);
}

StandInNetwork::~StandInNetwork() {
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        int status = 0;
        bool ended = false;
        // Up to 200 waits of 50 ms, about 10 s, for a normal end; after that SIGKILL, and a
        // blocking waitpid so that no zombie stays.
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = waitpid(_pid, &status, WNOHANG) == _pid;
            if (!ended) std::this_thread::sleep_for(50ms);
        }
        if (!ended) {
            kill(_pid, SIGKILL);
            waitpid(_pid, &status, 0);
        }
    }
    _icecast.stop();
    if (_icecastThread.joinable()) _icecastThread.join();
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, which matters in a
    // destructor.
    std::filesystem::remove_all(_dir, ignored);
}

std::string StandInNetwork::arm(const json &fault) {
    const std::string path = fault.value("path", "");
    // A fault without a path counts as one for the API server.
    httplib::Client client(path.rfind("/api/stream/", 0) == 0 ? _stream : _api);
    client.set_read_timeout(5s);
    auto answer = client.Post("/_test/fault", fault.dump(), "application/json");
    if (!answer) return "no answer";
    if (answer->status != 200) return answer->body;
    return {};
}

void StandInNetwork::reset() {
    // Both servers are reset, since arm() may have reached either; the answers are not looked at.
    for (const std::string &base : {_api, _stream}) {
        httplib::Client client(base);
        client.Post("/_test/reset", "", "application/json");
    }
}

}  // namespace tamsel::test
