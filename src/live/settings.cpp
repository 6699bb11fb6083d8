/*
 * Supplies the server addresses and builds request URLs from them. Values come from the
 * environment or the compiled-in fallback, and the shared instance is filled once, at first use.
 */
#include "live/settings.h"

namespace tamsel {

namespace {

QString fromEnv(const char *name, const char *fallback) {
    // Trimming comes before the empty check, so a variable holding only spaces also falls back.
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QString withoutTrailingSlash(QString base) {
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

QUrl join(const QString &base, const QString &path) {
    return QUrl(withoutTrailingSlash(base) + (path.startsWith(u'/') ? path : u'/' + path));
}

}  // namespace

LiveSettings LiveSettings::defaults() {
    return {QString::fromLatin1(defaultApiBase), QString::fromLatin1(defaultStreamBase),
            QString::fromLatin1(defaultWebUrl)};
}

LiveSettings LiveSettings::fromEnvironment() {
    return {withoutTrailingSlash(fromEnv("TAMSEL_API_BASE", defaultApiBase)),
            withoutTrailingSlash(fromEnv("TAMSEL_STREAM_BASE", defaultStreamBase)),
            fromEnv("TAMSEL_WEB_URL", defaultWebUrl)};
}

QUrl LiveSettings::apiUrl(const QString &path) const { return join(apiBase, path); }
QUrl LiveSettings::streamUrl(const QString &path) const { return join(streamBase, path); }

const LiveSettings &liveSettings() {
    // Initialised once; changing the environment later has no effect.
    static const LiveSettings settings = LiveSettings::fromEnvironment();
    return settings;
}

}  // namespace tamsel
