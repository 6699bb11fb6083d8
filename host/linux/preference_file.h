#pragma once
// The Linux host's preferences: string values by key in one small JSON file, by default
// $XDG_CONFIG_HOME/tamsel_fm/preferences.json (~/.config when the variable is unset).
//
// Reading: the file is opened without blocking and looked at before a byte is read, so a FIFO, a
// device or a folder in its place, or a file over kMaxBytes, is refused ("preferences error: ",
// logged once) and read as empty; so is a file that is no JSON object. Values that are not texts
// are skipped, with one line naming them.
//
// Writing: every change is written whole to a new file beside it, which is flushed to the disk
// and only then renamed over the old one. Every step is checked (write, flush, close, rename): on
// any failure the new file is removed, the old one stays as it was, and the values stay in memory
// for the run. A failing write is logged once until a write succeeds again. A refused file is
// replaced by the next write.
//
// serve() answers the preference channel: "prefGet" { key } with the string or null, "prefSet"
// { key, value } with null; "openNotificationSettings" fails at once (the desktop has no
// notification settings of the app to open); other methods fail.
//
// Threading: the GUI thread.

#include "platform/method_channel.h"

#include <QHash>
#include <QString>

#include <sys/types.h>

#include <optional>

namespace tamsel::host {

class PreferenceFile {
public:
    // The system calls of a write, replaceable in tests (a full disk, a failing flush). Each
    // behaves as its POSIX namesake: -1 with errno on failure.
    struct FileOps {
        ssize_t (*write)(int fd, const void *data, size_t size);
        int (*fsync)(int fd);
        int (*close)(int fd);
        int (*rename)(const char *from, const char *to);
        static FileOps system();
    };

    // Far above what the few values the program keeps ever take (well under a kilobyte).
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    explicit PreferenceFile(QString path, FileOps ops = FileOps::system());
    static QString defaultPath();

    std::optional<QString> get(const QString &key);
    void set(const QString &key, const QString &value);
    const QString &path() const { return _path; }

    // Installs the host's handler on the channel; the file must outlive the handler.
    void serve(MethodChannel &channel);

private:
    void _load();
    // Writes the values to a new file and renames it over the old one; the error, or none.
    std::optional<QString> _write(const QByteArray &bytes);
    void _logOnce(bool &flag, const QString &error);

    QString _path;
    FileOps _ops;
    bool _loaded = false;
    bool _readFailureLogged = false;
    bool _writeFailureLogged = false;
    QHash<QString, QString> _values;
};

}  // namespace tamsel::host
