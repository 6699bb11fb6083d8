/*
 * Ends TLS in front of a plain TCP server and copies bytes between the two sockets of each
 * connection. start() loads the certificate and key and listens; QSslServer then hands over
 * sockets whose handshake is complete, and onPendingConnection() pairs each with a backend socket.
 * Signal handlers do the rest on the event loop, so a blocked loop stalls the relay.
 */
#include "tls_relay.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

namespace tamsel::testing {

TlsRelay::TlsRelay(const CertificateFiles &files, quint16 backendPort) : _files(files), _backendPort(backendPort) {
    connect(&_server, &QTcpServer::pendingConnectionAvailable, this, &TlsRelay::onPendingConnection);
}

bool TlsRelay::start() {
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(_files.certificate, QSsl::Pem);
    QFile keyFile(_files.key);
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) return false;
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients show no certificate
    _server.setSslConfiguration(tls);
    return _server.listen(QHostAddress::LocalHost, 0);
}

void TlsRelay::onPendingConnection() {
    // One signal may stand for several queued connections, so the queue is emptied.
    while (QTcpSocket *next = _server.nextPendingConnection()) {
        auto *client = qobject_cast<QSslSocket *>(next);
        if (!client) {
            next->deleteLater();
            continue;
        }
        ++_handshakes;
        // The backend is reached only once the client sends something over the encrypted link: a
        // client may finish the handshake and then refuse the certificate.
        auto *backend = new QTcpSocket(client);
        const auto toBackend = [this, client, backend] {
            if (client->bytesAvailable() == 0) return;
            // The first bytes open the backend connection; what is written while it is still
            // connecting is buffered by the socket. _forwarded therefore counts attempts, even if
            // the backend then refuses.
            if (backend->state() == QAbstractSocket::UnconnectedState) {
                ++_forwarded;
                backend->connectToHost(QHostAddress::LocalHost, _backendPort);
            }
            backend->write(client->readAll());
        };
        connect(client, &QSslSocket::readyRead, backend, toBackend);
        connect(backend, &QTcpSocket::readyRead, client, [client, backend] { client->write(backend->readAll()); });
        connect(client, &QSslSocket::disconnected, client, [client, backend] {
            backend->abort();
            // deleteLater() because the client is still emitting this signal; the backend socket,
            // its child, goes with it.
            client->deleteLater();
        });
        // disconnectFromHost() sends what is still waiting to be written before it closes, so the
        // end of an answer is kept.
        connect(backend, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(backend, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
            // A remote close is the normal end, left to the disconnected handler above. A refused
            // connection never emits disconnected, so the client is dropped here.
            if (error != QAbstractSocket::RemoteHostClosedError) client->abort();
        });
        toBackend();  // what arrived with the handshake
    }
}

}  // namespace tamsel::testing
