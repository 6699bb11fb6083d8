/*
 * Serves looped audio over HTTP from the event loop. start() opens the listener and the pacing
 * timer; each accepted socket gets a Client entry, onReadable() collects its request and picks the
 * reply, and tick() then feeds the streaming clients. Burst and ticks both go through send(),
 * which keeps an offset per client into the shared audio. An entry leaves _clients when its socket
 * disconnects, so code that closes sockets must expect the list to change.
 */
#include "test_stream_server.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace tamsel::testing {

namespace {
// Sets both the timer's interval and the bytes sent per tick, so the rate holds when it is
// changed.
constexpr int kTickMs = 50;
}

TestStreamServer::TestStreamServer(QByteArray mp3, int bytesPerSecond, int burstBytes, QByteArray contentType)
    : _mp3(std::move(mp3)),
      _bytesPerSecond(bytesPerSecond),
      _burstBytes(burstBytes),
      _contentType(std::move(contentType)) {
    _server = new QTcpServer(this);
    connect(_server, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
    _timer.setInterval(kTickMs);
    // Pacing counts ticks, not elapsed time, so a coarse timer's drift would alter the stream's
    // rate.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
}

TestStreamServer::~TestStreamServer() {
    _timer.stop();
    for (auto &c : _clients) {
        // abort() can emit disconnected() at once, and that handler would erase from _clients
        // during this loop.
        c->socket->disconnect(this);
        c->socket->abort();
    }
}

bool TestStreamServer::start() {
    // Empty audio is refused because send() divides by its size.
    if (_mp3.isEmpty() || !_server->listen(QHostAddress::LocalHost, 0)) return false;
    _timer.start();
    return true;
}

quint16 TestStreamServer::port() const { return _server->serverPort(); }

QString TestStreamServer::url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

// Checks the socket's state because a closing connection can still have its entry in the list.
int TestStreamServer::openConnections() const {
    int n = 0;
    for (const auto &c : _clients) n += c->socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

void TestStreamServer::cutAll() {
    // disconnected() may fire inside disconnectFromHost() and drop the client from the list.
    std::vector<QPointer<QTcpSocket>> sockets;
    for (auto &c : _clients) sockets.emplace_back(c->socket);
    for (auto &s : sockets)
        if (s) s->disconnectFromHost();
}

// Marks present clients only, and stops just the ticks: a client whose request is still incomplete
// gets its header and burst later.
void TestStreamServer::stallAll() {
    for (auto &c : _clients) c->stalled = true;
}

void TestStreamServer::onNewConnection() {
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        ++_accepted;
        auto client = std::make_unique<Client>();
        client->socket = socket;
        // Stays valid when the vector grows, as the Client itself lives on the heap.
        Client *raw = client.get();
        _clients.push_back(std::move(client));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadable(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] {
            // The socket is emitting this signal, so its deletion is deferred. It must be reached
            // before the erase below frees raw.
            raw->socket->deleteLater();
            std::erase_if(_clients, [raw](const auto &c) { return c.get() == raw; });
        });
    }
}

void TestStreamServer::onReadable(Client *client) {
    client->request += client->socket->readAll();
    // A request may arrive in pieces, so nothing is answered before the blank line; once
    // streaming, further input is ignored.
    if (client->streaming || !client->request.contains("\r\n\r\n")) return;
    const QList<QByteArray> line = client->request.left(client->request.indexOf("\r\n")).split(' ');
    const QByteArray path = line.size() > 1 ? line[1] : QByteArray();
    if (path == "/missing") {
        client->socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // This may free client through the disconnected() handler, so nothing may touch it
        // afterwards.
        client->socket->disconnectFromHost();
        return;
    }
    if (const auto it = _redirects.find(path); it != _redirects.end()) {
        client->socket->write("HTTP/1.0 302 Found\r\nLocation: " + it->second +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->socket->disconnectFromHost();
        return;
    }
    // No Content-Length is sent: the body ends when the connection closes.
    client->socket->write("HTTP/1.0 200 OK\r\nContent-Type: " + _contentType +
                          "\r\nCache-Control: no-cache\r\nicy-name: Test\r\nConnection: Close\r\n\r\n");
    client->streaming = true;
    send(*client, _burstBytes);
}

// Wraps at the end of the audio. With 96000 bytes, offset 90000 and 10000 wanted, it appends 6000,
// returns to 0, appends 4000 and leaves the offset at 4000.
void TestStreamServer::send(Client &client, qsizetype bytes) {
    QByteArray chunk;
    chunk.reserve(bytes);
    while (bytes > 0) {
        const qsizetype n = std::min(bytes, _mp3.size() - client.offset);
        chunk.append(_mp3.constData() + client.offset, n);
        client.offset = (client.offset + n) % _mp3.size();
        bytes -= n;
    }
    client.socket->write(chunk);
}

void TestStreamServer::tick() {
    // 16000 bytes per second give 800 per tick. The division rounds down, so a rate below 20 would
    // send nothing.
    const qsizetype perTick = qsizetype(_bytesPerSecond) * kTickMs / 1000;
    for (auto &c : _clients)
        if (c->streaming && !c->stalled && c->socket->state() == QAbstractSocket::ConnectedState) send(*c, perTick);
}

QByteArray TestStreamServer::makeMp3(int seconds) {
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString out = dir.filePath(QStringLiteral("tone.mp3"));
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
               QStringLiteral("2"), QStringLiteral("-C"), QStringLiteral("128"), out, QStringLiteral("synth"),
               QString::number(seconds), QStringLiteral("sine"), QStringLiteral("330-660")});
    // Also false when sox could not be started or takes over 30 seconds.
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0) return {};
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray TestStreamServer::makeAac(int seconds) {
    const QByteArray mp3 = makeMp3(seconds);
    QTemporaryDir dir;
    if (mp3.isEmpty() || !dir.isValid()) return {};
    const QString in = dir.filePath(QStringLiteral("tone.mp3"));
    const QString out = dir.filePath(QStringLiteral("tone.aac"));
    QFile source(in);
    if (!source.open(QIODevice::WriteOnly) || source.write(mp3) != mp3.size()) return {};
    // Flushes the buffered bytes to disk before ffmpeg opens the file.
    source.close();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                                            in, QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                                            QStringLiteral("96k"), QStringLiteral("-f"), QStringLiteral("adts"), out});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return {};
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace tamsel::testing
