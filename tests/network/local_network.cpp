/*
 * Runs the network script as a child process that leads its own process group, and tears that
 * group down again. start() forks the script with its standard output on a pipe and its standard
 * error in a temporary log file, then blocks until the pipe delivers the addresses; two further
 * values are picked out of the log. stop() works from the pid, pipe and state folder that start()
 * stored, and resets each as it releases it, so it can be called again and from the destructor.
 * The HTTP helpers are independent of this and open one blocking loopback connection per request.
 */
#include "local_network.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tamsel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// mkdtemp replaces the X characters inside `pattern` itself, so the same string then holds the
// real path. An empty result means failure, and callers must check for it.
std::string makeTempDir(const char *prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// The word after `marker` on the first line of `text` where that word starts with `prefix`.
std::string valueAfter(const std::string &text, const std::string &marker, const std::string &prefix = {}) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const auto start = at + marker.size();
        const auto end = text.find_first_of(" \n", start);
        std::string value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (value.rfind(prefix, 0) == 0) return value;
    }
    return {};
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The test's environment with `extra` ("NAME=value") added, replacing entries of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string> &extra) {
    std::vector<std::string> result;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so an extra "PATH=/x" replaces "PATH=..." but leaves
        // "PATHEXT=..." alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto &e : extra) replaced = replaced || e.rfind(name, 0) == 0;
        if (!replaced) result.push_back(text);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

struct Url {
    int port = 0;
    std::string path;
};

bool parseLoopbackUrl(const std::string &url, Url &out) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return false;
    const auto slash = url.find('/', prefix.size());
    out.port = std::atoi(url.substr(prefix.size(), slash - prefix.size()).c_str());
    out.path = slash == std::string::npos ? "/" : url.substr(slash);
    return out.port > 0 && out.port < 65536;
}

// Every failure returns the result with its initial status of -1, so callers need no separate
// error channel. `timeout` covers only the wait for the answer, because the deadline is set after
// connect and send.
HttpResult request(const std::string &method, const std::string &url, const std::string &body,
                   std::chrono::milliseconds timeout) {
    HttpResult result;
    Url u;
    if (!parseLoopbackUrl(url, u)) return result;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return result;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(u.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return result;
    }
    // HTTP/1.0 with "Connection: close" lets the end of the connection mark the end of the body,
    // so the reading loop needs no length or chunk parsing.
    std::string head =
        method + " " + u.path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(u.port) + "\r\nConnection: close\r\n";
    if (method == "POST")
        head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    const std::string message = head + "\r\n" + body;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process. A partial send counts as failure.
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
        close(fd);
        return result;
    }
    std::string raw;
    const auto deadline = Clock::now() + timeout;
    char buffer[16384];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            close(fd);
            return result;  // no complete answer in time
        }
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the remaining time decides
        // whether to give up.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        raw.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    const auto split = raw.find("\r\n\r\n");
    if (split == std::string::npos || raw.rfind("HTTP/", 0) != 0) return result;
    result.headers = raw.substr(0, split);
    result.body = raw.substr(split + 4);
    // The number after the first space is the status: "HTTP/1.0 200 OK" gives 200.
    result.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
    return result;
}

}  // namespace

std::string sourceDirectory() {
    if (const char *dir = std::getenv("TAMSEL_SOURCE_DIR"); dir && *dir) return dir;
    return TAMSEL_NETWORK_SOURCE_DIR;
}

std::string binaryDirectory() {
    if (const char *dir = std::getenv("TAMSEL_BINARY_DIR"); dir && *dir) return dir;
    return TAMSEL_NETWORK_BINARY_DIR;
}

HttpResult httpGet(const std::string &url, std::chrono::milliseconds timeout) {
    return request("GET", url, {}, timeout);
}

HttpResult httpPost(const std::string &url, const std::string &jsonBody, std::chrono::milliseconds timeout) {
    return request("POST", url, jsonBody, timeout);
}

std::unique_ptr<LocalNetwork> LocalNetwork::start(const LocalNetworkOptions &options, std::string *error) {
    // Returning through this also destroys `net`, whose destructor stops whatever was started and
    // deletes the log file.
    auto fail = [error](std::string text) -> std::unique_ptr<LocalNetwork> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    std::unique_ptr<LocalNetwork> net(new LocalNetwork);
    net->_stateDir = options.stateDir;
    if (net->_stateDir.empty()) {
        net->_stateDir = makeTempDir("tamsel-test-state-");
        net->_ownsStateDir = true;
        if (net->_stateDir.empty()) return fail("cannot create a state folder");
    }
    std::string logPattern = (std::filesystem::temp_directory_path() / "tamsel-test-network-XXXXXX").string();
    const int logFd = mkostemp(logPattern.data(), O_CLOEXEC);
    if (logFd < 0) return fail("cannot create a log file");
    net->_logPath = logPattern;

    const std::string script = sourceDirectory() + "/network/start";
    std::vector<std::string> args = {script,
                                     "--api-port",
                                     "0",
                                     "--stream-port",
                                     "0",
                                     "--icecast-port",
                                     "0",
                                     "--build-dir",
                                     binaryDirectory(),
                                     "--server",
                                     TAMSEL_NETWORK_PROGRAM,
                                     "--state-dir",
                                     net->_stateDir,
                                     "--source-restart-delay",
                                     std::to_string(options.sourceRestartDelay),
                                     options.simulate ? "--simulate" : "--no-simulate"};
    if (options.faultInjection) args.push_back("--fault-injection");
    if (options.streamFront) args.push_back("--stream-front");
    // These arrays point into the strings of `args` and `env`, which must stay unchanged until the
    // exec. They are built before the fork because the child may not allocate memory.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environmentWith(options.environment);
    std::vector<char *> envp;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    // O_CLOEXEC keeps these descriptors out of the script; the dup2 copies made in the child do
    // not inherit the flag and survive the exec.
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(logFd);
        return fail("cannot create a pipe");
    }
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the test process died before the prctl call, no death signal would ever come, so the
        // child checks for its original parent and leaves.
        if (getppid() != parent) _exit(127);
        dup2(devNull, 0);
        dup2(out[1], 1);
        dup2(logFd, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. The parent then sees the pipe end and reports "exit
        // status 127".
        _exit(127);
    }
    // While the parent held this write end, read() would never report the end of the script's
    // output.
    close(out[1]);
    close(logFd);
    if (devNull >= 0) close(devNull);
    if (pid < 0) {
        close(out[0]);
        return fail("fork failed");
    }
    setpgid(pid, pid);  // also from here, so the group exists before anyone signals it
    net->_pid = pid;
    net->_stdout = out[0];

    std::string printed;
    const auto deadline = Clock::now() + options.startTimeout;
    // "STREAM " counts only at the start of a line, either after a newline or at the very start of
    // the output.
    while (printed.find("\nSTREAM ") == std::string::npos && printed.rfind("STREAM ", 0) != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            const std::string log = net->log();
            net->stop();
            return fail("network/start did not report its addresses within " +
                        std::to_string(options.startTimeout.count()) + " s:\n" + log);
        }
        pollfd p{net->_stdout, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 500))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(net->_stdout, buffer, sizeof buffer);
        // The pipe ended before the addresses came. The script is reaped here for its status, and
        // clearing `_pid` keeps stop() from signalling a pid that the system may reuse; stop()
        // then only closes the pipe and removes the folder.
        if (n <= 0) {
            int status = 0;
            waitpid(net->_pid, &status, 0);
            net->_pid = -1;
            const std::string log = net->log();
            net->stop();
            return fail("network/start ended before the network was up (" + describeStatus(status) + "):\n" + log);
        }
        printed.append(buffer, static_cast<size_t>(n));
    }
    // Wait for the end of the STREAM line.
    while (printed.back() != '\n') {
        // Reading single bytes stops exactly at the newline. This read blocks without regard to
        // the deadline.
        char c;
        if (read(net->_stdout, &c, 1) != 1) break;
        printed.push_back(c);
    }
    net->_apiBase = valueAfter(printed, "API ");
    net->_streamBase = valueAfter(printed, "STREAM ");
    const std::string log = net->log();
    // These two come from standard error, read once at this point, and stay empty if no matching
    // line is there yet.
    net->_icecastBase = valueAfter(log, "network/start: Icecast ", "http://");
    net->_runtimeDir = valueAfter(log, "network/start: runtime folder ", "/");
    return net;
}

LocalNetwork::~LocalNetwork() {
    stop();
    if (!_logPath.empty()) unlink(_logPath.c_str());
}

std::string LocalNetwork::log() const {
    std::ifstream in(_logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<pid_t> LocalNetwork::processGroup() const {
    std::vector<pid_t> pids;
    if (_pid <= 0) return pids;
    DIR *proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent *entry = readdir(proc)) {
        // Entries of /proc that are not processes give 0 and are skipped.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The process name stands in parentheses and may itself contain spaces or ')', so fields
        // are counted from the last one. "812 (a (b) c) S 1 800" leaves "S 1 800": state S, parent
        // 1, group 800.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        // The script leads its group, so the group id equals `_pid`. Zombies have already ended
        // and are left out.
        if (pgrp == _pid && state != 'Z') pids.push_back(pid);
    }
    closedir(proc);
    return pids;
}

// The result is also false when the script ended in time but left members of its group behind.
// With nothing running it is true.
bool LocalNetwork::stop(int signal, std::chrono::seconds grace) {
    bool clean = true;
    if (_pid > 0) {
        const pid_t group = _pid;
        // Only the script gets the signal, not the group, so it can shut down its children in its
        // own order.
        kill(_pid, signal);
        const auto deadline = Clock::now() + grace;
        bool ended = false;
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t r = waitpid(_pid, &status, WNOHANG);
            // ECHILD means there is no such child left to wait for, which counts as ended.
            if (r == _pid || (r < 0 && errno == ECHILD)) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a real process
        }
        if (!ended) {
            clean = false;
            // A negative pid addresses the whole group. The blocking wait that follows reaps the
            // script, which cannot ignore SIGKILL.
            kill(-group, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        _pid = -1;
        // Whatever is still in the group outlived the script: a leak of the network. Kill it.
        if (kill(-group, 0) == 0) {
            clean = false;
            kill(-group, SIGKILL);
        }
    }
    // The read end stays open until the script is gone, since writing to a pipe without a reader
    // would raise SIGPIPE in it.
    if (_stdout >= 0) {
        close(_stdout);
        _stdout = -1;
    }
    if (_ownsStateDir && !_stateDir.empty()) {
        // The error_code overload reports failures without throwing, which matters because the
        // destructor runs this code.
        std::error_code ignored;
        std::filesystem::remove_all(_stateDir, ignored);
        _ownsStateDir = false;
    }
    return clean;
}

}  // namespace tamsel::testing
