#include "linux/preference_file.h"

#include "platform/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace tamsel::host {

namespace {
const QString kError = QStringLiteral("preferences error: ");
}

PreferenceFile::PreferenceFile(QString path) : _path(std::move(path)) {}

QString PreferenceFile::defaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tamsel_fm/preferences.json");
}

void PreferenceFile::_logOnce(bool &flag, const QString &error) {
    if (flag) return;
    flag = true;
    debugLog(kError, error);
}

void PreferenceFile::_load() {
    if (_loaded) return;
    _loaded = true;
    QFile file(_path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        _logOnce(_readFailureLogged, QStringLiteral("%1: %2").arg(_path, file.errorString()));
        return;
    }
    QJsonParseError parse{};
    const auto doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        _logOnce(_readFailureLogged,
                 QStringLiteral("%1: not a preference file (%2)")
                     .arg(_path,
                          parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("no object")));
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString()) _values.insert(it.key(), it.value().toString());
}

std::optional<QString> PreferenceFile::get(const QString &key) {
    _load();
    const auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}

void PreferenceFile::set(const QString &key, const QString &value) {
    _load();
    _values.insert(key, value);
    QJsonObject object;
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) object.insert(it.key(), it.value());

    const QString folder = QFileInfo(_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        _logOnce(_writeFailureLogged, QStringLiteral("%1: cannot create the folder").arg(folder));
        return;
    }
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        _logOnce(_writeFailureLogged, QStringLiteral("%1: %2").arg(_path, file.errorString()));
        return;
    }
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) _logOnce(_writeFailureLogged, QStringLiteral("%1: %2").arg(_path, file.errorString()));
}

void PreferenceFile::serve(MethodChannel &channel) {
    channel.setHostHandler([this](QString method, QVariant arguments) -> QCoro::Task<MethodResult> {
        const QVariantMap args = arguments.toMap();
        if (method == QLatin1String("prefGet")) {
            const auto value = get(args.value(QStringLiteral("key")).toString());
            co_return MethodResult::success(value ? QVariant(*value) : QVariant());
        }
        if (method == QLatin1String("prefSet")) {
            set(args.value(QStringLiteral("key")).toString(), args.value(QStringLiteral("value")).toString());
            co_return MethodResult::success();
        }
        if (method == QLatin1String("openNotificationSettings"))
            co_return MethodResult::failure(QStringLiteral("not available on Linux"));
        co_return MethodResult::failure(QStringLiteral("No implementation found for method ") + method);
    });
}

}  // namespace tamsel::host
