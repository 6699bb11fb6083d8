#pragma once
// The Linux host's preferences: string values by key in one small JSON file, by default
// $XDG_CONFIG_HOME/tamsel_fm/preferences.json (~/.config when the variable is unset). Every change
// is written whole to a temporary file beside it and renamed over it, so a crash mid-write leaves
// the previous file. A file that cannot be read or is not a JSON object of strings is logged once
// ("preferences error: ") and treated as empty; a folder that cannot be written is logged once
// and the values stay in memory for the run.
//
// serve() answers the preference channel: "prefGet" { key } with the string or null, "prefSet"
// { key, value } with null; "openNotificationSettings" fails at once (the desktop has no
// notification settings of the app to open); other methods fail.
//
// Threading: the GUI thread.

#include "platform/method_channel.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tamsel::host {

class PreferenceFile {
public:
    explicit PreferenceFile(QString path);
    static QString defaultPath();

    std::optional<QString> get(const QString &key);
    void set(const QString &key, const QString &value);
    const QString &path() const { return _path; }

    // Installs the host's handler on the channel; the file must outlive the handler.
    void serve(MethodChannel &channel);

private:
    void _load();
    void _logOnce(bool &flag, const QString &error);

    QString _path;
    bool _loaded = false;
    bool _readFailureLogged = false;
    bool _writeFailureLogged = false;
    QHash<QString, QString> _values;
};

}  // namespace tamsel::host
