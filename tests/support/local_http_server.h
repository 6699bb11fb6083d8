#pragma once
// A real HTTP server on 127.0.0.1, on a free port (bound at construction), serving in a thread of
// its own from start() to the end of the object. Routes are set up before start(); handlers run on
// the server's threads. stall() holds every request of a route until release()
// (or the server's end), so a test can provoke a client time-out without waiting long.

#include <httplib.h>

#include <QString>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tamsel::test {

class LocalHttpServer {
public:
    LocalHttpServer() { _port = _server.bind_to_any_port("127.0.0.1"); }
    ~LocalHttpServer() {
        release();
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }
    void start() {
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    int port() const { return _port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    QUrl url(const QString &path) const { return QUrl(base() + path); }
    httplib::Server &server() { return _server; }

    // Answers GET path with a fixed status, body and content type.
    void reply(const std::string &path, int status, std::string body, std::string contentType = "application/json") {
        _server.Get(path, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            res.set_content(body, contentType);
        });
    }
    // Holds GET path until release(), then answers 200 with the body.
    void stall(const std::string &path, std::string body = "{}") {
        _server.Get(path, [this, body](const httplib::Request &, httplib::Response &res) {
            std::unique_lock lock(_mutex);
            _released.wait(lock, [this] { return _open; });
            res.set_content(body, "application/json");
        });
    }
    void release() {
        {
            std::lock_guard lock(_mutex);
            _open = true;
        }
        _released.notify_all();
    }

private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _released;
    bool _open = false;
};

}  // namespace tamsel::test
