/*
 * Keeps text values in a map that is filled from a JSON file at the first get() or set() and
 * written out whole after each set(). Reads are answered from the map, so a file changed by
 * another program during the run is not noticed. _load() takes in the file only after checking
 * what it is and how large, and _write() replaces it by way of a temporary neighbour. Failures go
 * to the log through one flag for reading and one for writing, not to the caller. serve() puts
 * get() and set() behind a method channel.
 */
#include "linux/preference_file.h"

#include "platform/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <utility>

namespace tamsel::host {

namespace {

const QString kError = QStringLiteral("preferences error: ");

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Gives the wording for the log line about skipped values; its caller passes only values that are
// not texts.
QString typeName(const QJsonValue &value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a truth value");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        default:
            return QStringLiteral("no value");
    }
}

// Closes the descriptor when it goes out of scope, unless it was handed over.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return _fd; }
    // Leaves -1 behind, so the destructor closes nothing. _write() relies on this to close the
    // file itself and see the result.
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

}  // namespace

PreferenceFile::FileOps PreferenceFile::FileOps::system() {
    return {[](int fd, const void *data, size_t size) { return ::write(fd, data, size); }, ::fsync, ::close, ::rename};
}

PreferenceFile::PreferenceFile(QString path, FileOps ops) : _path(std::move(path)), _ops(ops) {}

QString PreferenceFile::defaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset: "conf" gives ~/.config, not a folder that
    // depends on where the program was started.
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
    // Set before the attempt, so a file that cannot be read is tried once per object and its
    // values count as absent from then on.
    _loaded = true;
    const QByteArray path = QFile::encodeName(_path);
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    Descriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        // No file yet, or no folder (the write reports a folder that cannot be made).
        if (errno != ENOENT && errno != ENOTDIR)
            _logOnce(_readFailureLogged, QStringLiteral("%1: %2").arg(_path, errnoText(errno)));
        return;
    }
    // Asks about the open descriptor, not the path, so what is checked is what is read even if the
    // path is replaced in between.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        _logOnce(_readFailureLogged, QStringLiteral("%1: %2").arg(_path, errnoText(errno)));
        return;
    }
    // A folder can be opened read-only without an error, so it is turned away here.
    if (!S_ISREG(info.st_mode)) {
        _logOnce(_readFailureLogged, QStringLiteral("%1: not a regular file, not read").arg(_path));
        return;
    }
    if (info.st_size > kMaxBytes) {
        _logOnce(_readFailureLogged, QStringLiteral("%1: %2 bytes, more than a preference file holds (%3), not read")
                                         .arg(_path)
                                         .arg(qint64(info.st_size))
                                         .arg(kMaxBytes));
        return;
    }
    // Read to the end, but never more than the limit: the file may grow while it is read.
    QByteArray bytes;
    // The one extra byte tells a full file from one that is too long: 1048576 bytes are accepted,
    // while a file that has grown fills all 1048577 and is refused below.
    bytes.resize(kMaxBytes + 1);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        // A read may bring fewer bytes than asked for, so each one continues at filled until 0
        // marks the end or the buffer is full.
        const ssize_t n = ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            _logOnce(_readFailureLogged, QStringLiteral("%1: %2").arg(_path, errnoText(errno)));
            return;
        }
        if (n == 0) break;
        filled += n;
    }
    if (filled > kMaxBytes) {
        _logOnce(_readFailureLogged,
                 QStringLiteral("%1: grew past %2 bytes while read, not read").arg(_path).arg(kMaxBytes));
        return;
    }
    bytes.truncate(filled);

    QJsonParseError parse{};
    const auto doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        _logOnce(_readFailureLogged,
                 QStringLiteral("%1: not a preference file (%2)")
                     .arg(_path,
                          parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("no object")));
        return;
    }
    const QJsonObject object = doc.object();
    QStringList skipped;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only texts enter the map. Since set() writes nothing but the map, a skipped entry is
        // gone from the file after the next successful write.
        if (it.value().isString())
            _values.insert(it.key(), it.value().toString());
        else
            skipped << QStringLiteral("%1 is %2").arg(it.key().left(100), typeName(it.value()));
    }
    if (!skipped.isEmpty()) {
        // Counted before the list is cut: with 8 skipped values the line says 8, names five and
        // ends in an ellipsis.
        const qsizetype count = skipped.size();
        if (count > 5) skipped = skipped.mid(0, 5) << QStringLiteral("…");
        _logOnce(_readFailureLogged, QStringLiteral("%1: %2 values that are not texts skipped (%3)")
                                         .arg(_path)
                                         .arg(count)
                                         .arg(skipped.join(QStringLiteral(", "))));
    }
}

// No value and an empty text are different answers: an unknown key gives nullopt, a stored ""
// comes back as an empty string.
std::optional<QString> PreferenceFile::get(const QString &key) {
    _load();
    const auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}

void PreferenceFile::set(const QString &key, const QString &value) {
    // Must come before the insert: the whole map is written below, and without the file's values
    // in it the other keys would be lost.
    _load();
    // The map changes before the disk is touched, so get() returns the new value even when a step
    // below fails.
    _values.insert(key, value);
    QJsonObject object;
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) object.insert(it.key(), it.value());

    const QString folder = QFileInfo(_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        _logOnce(_writeFailureLogged, QStringLiteral("%1: cannot create the folder").arg(folder));
        return;
    }
    if (const auto error = _write(QJsonDocument(object).toJson(QJsonDocument::Indented))) {
        _logOnce(_writeFailureLogged, QStringLiteral("%1: %2, the previous file is kept").arg(_path, *error));
        return;
    }
    _writeFailureLogged = false;  // the next failure is news again
}

std::optional<QString> PreferenceFile::_write(const QByteArray &bytes) {
    // The temporary file lies in the same folder because rename() replaces a file in one step only
    // within a file system. mkostemp() writes the name it chose over the X's, so temporary then
    // holds the real path.
    QByteArray temporary = QFile::encodeName(_path) + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return QStringLiteral("cannot create a new file: ") + errnoText(errno);
    // Takes the error number as an argument because close and unlink may change errno before the
    // text is made. After the close step the descriptor is already released, and only the unlink
    // remains.
    const auto failed = [&](const QString &step, int error) -> std::optional<QString> {
        if (file.get() >= 0) _ops.close(file.release());
        ::unlink(temporary.constData());
        return step + QStringLiteral(": ") + errnoText(error);
    };

    qsizetype written = 0;
    while (written < bytes.size()) {
        // A write may take only part: if 100 of 300 bytes go out, the next call starts at 100 with
        // 200 left.
        const ssize_t n = _ops.write(file.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(QStringLiteral("write failed"), errno);
        // Taking no bytes without an error would otherwise repeat forever, so it is reported as a
        // full disk.
        if (n == 0) return failed(QStringLiteral("write failed"), ENOSPC);
        written += n;
    }
    // On a full disk a write may seem to succeed and the data fail to reach the disk later: only a
    // successful flush and close say it is there.
    if (_ops.fsync(file.get()) != 0) return failed(QStringLiteral("flush failed"), errno);
    // Released before the result is known: Linux frees the descriptor even when close reports an
    // error, so it must not be closed again.
    if (_ops.close(file.release()) != 0) return failed(QStringLiteral("close failed"), errno);
    if (_ops.rename(temporary.constData(), QFile::encodeName(_path).constData()) != 0)
        return failed(QStringLiteral("rename failed"), errno);

    // The rename itself reaches the disk with the folder; a failure here leaves the new file in
    // place, the old one at worst after a power cut.
    Descriptor folder(
        ::open(QFile::encodeName(QFileInfo(_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored on purpose, since the new file is already in place.
    if (folder.get() >= 0) ::fsync(folder.get());
    return std::nullopt;
}

void PreferenceFile::serve(MethodChannel &channel) {
    channel.setHostHandler([this](QString method, QVariant arguments) -> QCoro::Task<MethodResult> {
        // Arguments that are no map become an empty one, and a missing key or value is then read
        // as an empty text.
        const QVariantMap args = arguments.toMap();
        if (method == QLatin1String("prefGet")) {
            const auto value = get(args.value(QStringLiteral("key")).toString());
            // An empty QVariant stands for null, which keeps an absent key apart from an empty
            // text.
            co_return MethodResult::success(value ? QVariant(*value) : QVariant());
        }
        if (method == QLatin1String("prefSet")) {
            set(args.value(QStringLiteral("key")).toString(), args.value(QStringLiteral("value")).toString());
            // Success means the value is held for this run; a failed write shows only in the log.
            co_return MethodResult::success();
        }
        if (method == QLatin1String("openNotificationSettings"))
            co_return MethodResult::failure(QStringLiteral("not available on Linux"));
        co_return MethodResult::failure(QStringLiteral("No implementation found for method ") + method);
    });
}

}  // namespace tamsel::host
