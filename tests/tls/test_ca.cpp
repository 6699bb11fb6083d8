/*
 * Runs the openssl command line to make two-day RSA certificates in a temporary folder. The
 * constructor writes the authority's key and certificate there, and issue() signs with both, while
 * selfSigned() needs neither. All three go through openssl(), which blocks until the command ends
 * and keeps the text of a failure in _error. The results are paths into the folder, so they last
 * no longer than the object.
 */
#include "test_ca.h"

#include <QFile>
#include <QProcess>

namespace tamsel::testing {

TestCa::TestCa() {
    // Without a temporary folder the && skips openssl, so _valid is false and _error stays empty.
    _valid =
        _dir.isValid() &&
        openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=Tamsel Test CA"), QStringLiteral("-addext"),
                 QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                 QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
                 _dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"), caFile()});
}

bool TestCa::openssl(const QStringList &arguments) {
    QProcess p;
    // openssl writes its complaints to standard error; merged, they end up in the text readAll()
    // returns.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    // A program that cannot start, a run over 30 seconds, a crash and a non-zero exit code all
    // count as failure. A later success leaves _error as it was.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        _error = QStringLiteral("openssl %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

// name picks the files, dnsName what the certificate vouches for: ("elsewhere",
// "elsewhere.invalid") writes elsewhere.pem for the host elsewhere.invalid. A repeated name
// overwrites the earlier files, and "ca" would overwrite the authority's own.
CertificateFiles TestCa::issue(const QString &name, const QString &dnsName) {
    const CertificateFiles files{_dir.filePath(name + QStringLiteral(".pem")),
                                 _dir.filePath(name + QStringLiteral(".key"))};
    const QString request = _dir.filePath(name + QStringLiteral(".csr"));
    const QString extensions = _dir.filePath(name + QStringLiteral(".ext"));
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly)) return {};
    ext.write(QStringLiteral("subjectAltName=DNS:%1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
                  .arg(dnsName)
                  .toUtf8());
    // Closing flushes the text to disk before openssl reads it through -extfile.
    ext.close();
    const bool ok =
        openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=") + dnsName,
                 QStringLiteral("-keyout"), files.key, QStringLiteral("-out"), request}) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
                 caFile(), QStringLiteral("-CAkey"), _dir.filePath(QStringLiteral("ca.key")),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-extfile"), extensions, QStringLiteral("-out"), files.certificate});
    return ok ? files : CertificateFiles{};
}

CertificateFiles TestCa::selfSigned(const QString &name, const QString &dnsName) {
    const CertificateFiles files{_dir.filePath(name + QStringLiteral(".pem")),
                                 _dir.filePath(name + QStringLiteral(".key"))};
    // With -x509, req signs with the new key itself and makes no request file, so the extension
    // comes from -addext.
    const bool ok = openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + dnsName,
                             QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:") + dnsName,
                             QStringLiteral("-keyout"), files.key, QStringLiteral("-out"), files.certificate});
    return ok ? files : CertificateFiles{};
}

}  // namespace tamsel::testing
