#pragma once
// A TLS front for a plain TCP server on 127.0.0.1: accepts TLS on a free loopback port with the
// given certificate, and passes the bytes of each connection both ways to the backend port once the
// handshake has succeeded and the client has sent something. A connection whose handshake fails, or
// whose client refuses the certificate after the handshake, never reaches the backend.
//
// Threading: the thread that owns it; runs on its event loop.

#include "test_ca.h"

#include <QObject>
#include <QSslServer>

namespace tamsel::testing {

class TlsRelay final : public QObject {
public:
    TlsRelay(const CertificateFiles &files, quint16 backendPort);

    // Listens on 127.0.0.1, port 0. False when the certificate cannot be read or the port not bound.
    bool start();
    quint16 port() const { return _server.serverPort(); }
    // Connections whose TLS handshake completed on this side.
    int handshakes() const { return _handshakes; }
    // Connections passed on to the backend (their client sent data after the handshake).
    int forwarded() const { return _forwarded; }

private:
    void onPendingConnection();

    CertificateFiles _files;
    quint16 _backendPort;
    QSslServer _server;
    int _handshakes = 0;
    int _forwarded = 0;
};

}  // namespace tamsel::testing
