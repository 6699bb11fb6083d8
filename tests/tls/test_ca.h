#pragma once
// Certificates made with the openssl command at test time, in a temporary folder of their own: a
// certificate authority, server certificates it signs, and a self-signed one it does not.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tamsel::testing {

struct CertificateFiles {
    QString certificate;  // PEM
    QString key;          // PEM, unencrypted
};

class TestCa {
public:
    // Makes the authority; valid() says whether openssl did its part.
    TestCa();

    bool valid() const { return _valid; }
    QString error() const { return _error; }
    // The authority's certificate (PEM), the file a client is told to trust.
    QString caFile() const { return _dir.filePath(QStringLiteral("ca.pem")); }

    // A server certificate for the DNS name, signed by the authority.
    CertificateFiles issue(const QString &name, const QString &dnsName);
    // A server certificate for the DNS name that signs itself.
    CertificateFiles selfSigned(const QString &name, const QString &dnsName);

private:
    bool openssl(const QStringList &arguments);

    QTemporaryDir _dir;
    bool _valid = false;
    QString _error;
};

}  // namespace tamsel::testing
