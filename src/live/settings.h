#pragma once
// The three server settings. There is no configuration file: the values are compiled in and the
// environment variables TAMSEL_API_BASE, TAMSEL_STREAM_BASE and TAMSEL_WEB_URL override them when
// the program starts (an empty variable counts as unset).

#include <QString>
#include <QUrl>

namespace tamsel {

struct LiveSettings {
    QString apiBase;     // the API server, every path under /fm/api/
    QString streamBase;  // the stream server: statuses and the network logo
    QString webUrl;      // the network's public web address, appended to shared track texts

    static constexpr const char *defaultApiBase = "https://api.tamsel.fm";
    static constexpr const char *defaultStreamBase = "https://stream.tamsel.fm";
    static constexpr const char *defaultWebUrl = "https://tamsel.fm";

    // The compiled-in defaults.
    static LiveSettings defaults();
    // The defaults, overridden by the environment.
    static LiveSettings fromEnvironment();

    // base + path, with exactly one "/" between them: apiUrl("/fm/api/stations").
    QUrl apiUrl(const QString &path) const;
    QUrl streamUrl(const QString &path) const;
    // The network logo on the stream server, used as media-session artwork.
    QUrl logoUrl() const { return streamUrl(QStringLiteral("/fm-logo.png")); }
};

// Process-wide settings, read from the environment at first use.
const LiveSettings &liveSettings();

}  // namespace tamsel
