#pragma once
// A live MP3 stream on 127.0.0.1 for tests and benchmarks, shaped like an internet radio server:
// any GET gets "200 OK" (HTTP/1.0, audio/mpeg or the type given), a burst of buffered audio at
// once, then the audio paced in real time, looping a generated MP3 (or AAC) for ever. GET /missing
// answers 404, a path given to redirect() answers 302 with its location. The test can
// cut every open connection (a server hanging up) or stall them (connection open, no more data);
// new connections are served normally either way.
//
// Threading: the thread that owns it; runs on its event loop. Listens on a free port.

#include "platform/gst_audio_player.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace tamsel::testing {

class TestStreamServer final : public QObject {
public:
    // bytesPerSecond: the stream's rate (16000 for 128 kbit/s); burstBytes: sent at once on connect.
    explicit TestStreamServer(QByteArray mp3, int bytesPerSecond = 16000, int burstBytes = 65536,
                              QByteArray contentType = "audio/mpeg");
    ~TestStreamServer() override;

    // Listens on 127.0.0.1, port 0. False when it cannot.
    bool start();
    quint16 port() const;
    QString url(const QString &path = QStringLiteral("/live.mp3")) const;

    int connectionsAccepted() const { return _accepted; }
    int openConnections() const;
    void cutAll();
    void stallAll();
    // GET path answers "302 Found" with this Location.
    void redirect(const QByteArray &path, const QByteArray &location) { _redirects[path] = location; }

    // A CBR 128 kbit/s stereo MP3 of a tone, generated with sox; empty when sox fails.
    static QByteArray makeMp3(int seconds);
    // The same tone as AAC in ADTS frames (96 kbit/s), made with ffmpeg; empty when that fails.
    static QByteArray makeAac(int seconds);

private:
    struct Client {
        QTcpSocket *socket = nullptr;
        QByteArray request;
        bool streaming = false;
        bool stalled = false;
        qsizetype offset = 0;
    };
    void onNewConnection();
    void onReadable(Client *client);
    void send(Client &client, qsizetype bytes);
    void tick();

    QByteArray _mp3;
    int _bytesPerSecond;
    int _burstBytes;
    QByteArray _contentType;
    std::map<QByteArray, QByteArray> _redirects;
    QTcpServer *_server = nullptr;
    QTimer _timer;
    int _accepted = 0;
    std::vector<std::unique_ptr<Client>> _clients;
};

// Player options for tests: decoded and timed as for real, with no audio device (a fake sink).
inline GstPlayerOptions headlessOptions(double networkTimeoutSeconds = GstPlayerOptions().networkTimeoutSeconds) {
    GstPlayerOptions o;
    o.audioSink = QStringLiteral("fake");
    o.networkTimeoutSeconds = networkTimeoutSeconds;
    return o;
}

}  // namespace tamsel::testing
