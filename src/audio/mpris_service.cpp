/*
 * Shows a handler's item, state and skip flag on a D-Bus connection and turns bus calls into
 * requests to that handler. Two adaptors, owned by the service as child objects, form the bus
 * interface; the player adaptor reads the service's copies _item, _state and _canSkip, which the
 * listeners set up in attach() keep current. Changes go out as PropertiesChanged signals once the
 * object is registered. claimName() and attach() each record their success in a flag, and the
 * destructor undoes only what succeeded.
 */
#include "audio/mpris_service.h"

#include "platform/completion.h"
#include "platform/detached.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace tamsel {

namespace {
// Must equal the interface name in MprisPlayerAdaptor's class info, since PropertiesChanged tells
// clients by this text whose properties changed.
constexpr const char *kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// An object path element from any text: letters and digits stay, everything else becomes '_'.
QString pathElement(const QString &text) {
    QString out;
    for (const QChar c : text) out += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QLatin1Char('_');
    // A path element must not be empty, so an empty text still gives one character.
    return out.isEmpty() ? QStringLiteral("_") : out;
}
}  // namespace

// org.mpris.MediaPlayer2
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tamsel FM"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public Q_SLOTS:
    // Both requests do nothing, in line with CanRaise and CanQuit, which are false.
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canSkip)
    Q_PROPERTY(bool CanGoPrevious READ canSkip)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), _service(service) {}
    QString playbackStatus() const { return _service->playbackStatus(); }
    QVariantMap metadata() const { return _service->metadata(); }
    // Also read as MinimumRate and MaximumRate, so the allowed range is the single value 1.0 and
    // setRate() has nothing to change.
    double rate() const { return 1.0; }
    void setRate(double) {}
    // The screens own the volume; the session shows full volume and ignores changes.
    double volume() const { return 1.0; }
    void setVolume(double) {}
    // Asks the handler for the current position and uses the stored state only before attach().
    // MPRIS counts in microseconds: 1500 ms is reported as 1500000.
    qlonglong position() const {
        const auto now = _service->_handler ? _service->_handler->position() : _service->_state.position;
        return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    }
    // One flag serves both CanGoNext and CanGoPrevious.
    bool canSkip() const { return _service->_canSkip; }
    bool yes() const { return true; }
    bool no() const { return false; }

public Q_SLOTS:
    // Without a handler, that is before attach(), the request has no effect. The slot is no
    // coroutine and cannot await the task, so it hands it to runDetached(); Pause, PlayPause and
    // Stop work the same way.
    void Play() {
        if (auto *h = _service->_handler) runDetached(h->play(), QStringLiteral("MPRIS Play error: "));
    }
    void Pause() {
        if (auto *h = _service->_handler) runDetached(h->pause(), QStringLiteral("MPRIS Pause error: "));
    }
    // Decides by the playing flag, not by the published status: a player in playing mode that
    // still waits for audio shows as "Paused", yet this call pauses it.
    void PlayPause() {
        if (auto *h = _service->_handler)
            runDetached(_service->_state.playing ? h->pause() : h->play(), QStringLiteral("MPRIS PlayPause error: "));
    }
    void Stop() {
        if (auto *h = _service->_handler) runDetached(h->stop(), QStringLiteral("MPRIS Stop error: "));
    }
    // Only pushes an event into the handler's skip stream; whoever listens to skipRequests() picks
    // the station.
    void Next() {
        if (auto *h = _service->_handler) h->requestSkip(SkipDirection::next);
    }
    void Previous() {
        if (auto *h = _service->_handler) h->requestSkip(SkipDirection::previous);
    }
    // Seek and SetPosition do nothing because CanSeek is false, and OpenUri because no URI schemes
    // are offered.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}
Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisService *_service;
};

MprisService::MprisService(QDBusConnection bus) : _bus(std::move(bus)) {
    // The adaptors must be children of the service, because registerObject() with ExportAdaptors
    // finds them that way. Qt deletes them with their parent, so the raw pointers need no cleanup.
    _root = new MprisRootAdaptor(this);
    _player = new MprisPlayerAdaptor(this);
}

MprisService::~MprisService() {
    // The listeners capture this, so they are cancelled before anything else is taken down.
    _itemSubscription.cancel();
    _stateSubscription.cancel();
    _canSkipSubscription.cancel();
    if (_objectRegistered) _bus.unregisterObject(QString::fromLatin1(kObjectPath));
    if (_nameClaimed) _bus.unregisterService(QString::fromLatin1(kBusName));
}

void MprisService::claimName() {
    if (!_bus.isConnected()) {
        const auto err = _bus.lastError();
        throw Failure(QStringLiteral("no session D-Bus") +
                      (err.isValid() ? QStringLiteral(": ") + err.message() : QString()));
    }
    auto *iface = _bus.interface();
    // Asking first gives a clearer message. If the query itself fails, value() is false and
    // registerService() decides; its result is needed anyway, as another process may take the name
    // between the two calls.
    if (iface && iface->isServiceRegistered(QString::fromLatin1(kBusName)).value())
        throw Failure(QStringLiteral("the bus name %1 is taken").arg(QString::fromLatin1(kBusName)));
    if (!_bus.registerService(QString::fromLatin1(kBusName)))
        throw Failure(QStringLiteral("cannot take the bus name %1: %2")
                          .arg(QString::fromLatin1(kBusName), _bus.lastError().message()));
    _nameClaimed = true;
}

void MprisService::attach(MediaSessionHandler &handler) {
    // Listening starts before the object is registered. Values that arrive until then only update
    // the copies, because emitPropertiesChanged() returns early while _objectRegistered is false.
    _handler = &handler;
    _itemSubscription = handler.mediaItem().listen([this](const std::optional<SessionItem> &item) {
        if (item == _item) return;
        _item = item;
        emitPropertiesChanged({{QStringLiteral("Metadata"), metadata()}});
    });
    _stateSubscription = handler.playbackState().listen([this](const SessionState &state) {
        // The state is stored every time, but a signal goes out only when the derived status text
        // changes. A new position while playing leaves "Playing" on both sides and sends nothing.
        const QString before = playbackStatus();
        _state = state;
        if (playbackStatus() != before) emitPropertiesChanged({{QStringLiteral("PlaybackStatus"), playbackStatus()}});
    });
    _canSkipSubscription = handler.canSkip().listen([this](bool can) {
        // _canSkip starts as false, so a first value of false sends no signal.
        if (can == _canSkip) return;
        _canSkip = can;
        emitPropertiesChanged({{QStringLiteral("CanGoNext"), can}, {QStringLiteral("CanGoPrevious"), can}});
    });
    // ExportAdaptors publishes only the two adaptors, not the service's own members.
    if (!_bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors))
        throw Failure(
            QStringLiteral("cannot register %1: %2").arg(QString::fromLatin1(kObjectPath), _bus.lastError().message()));
    _objectRegistered = true;
}

QVariantMap MprisService::metadata() const { return metadataOf(_item); }
QString MprisService::playbackStatus() const { return playbackStatusOf(_state); }

QVariantMap MprisService::metadataOf(const std::optional<SessionItem> &item) {
    QVariantMap m;
    if (!item) {
        // MPRIS reserves this path for "no current track", so clients get a valid track id even
        // without an item.
        m.insert(QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
        return m;
    }
    // The track id has to be an object path, so the id goes through pathElement(): "tamsel" gives
    // "/de/tamsel/fm/track/tamsel".
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/de/tamsel/fm/track/") + pathElement(item->id))));
    m.insert(QStringLiteral("xesam:title"), item->title);
    // MPRIS defines artist and genre as lists of texts, hence the lists with one entry. Album,
    // genre and art are left out when there is no value.
    m.insert(QStringLiteral("xesam:artist"), QStringList{item->artist});
    if (item->album) m.insert(QStringLiteral("xesam:album"), *item->album);
    if (item->genre) m.insert(QStringLiteral("xesam:genre"), QStringList{*item->genre});
    if (!item->artUri.isEmpty()) m.insert(QStringLiteral("mpris:artUrl"), item->artUri);
    // The id may also be the plain word "tamsel", which is no URL and must not be shown as one.
    if (item->id.startsWith(QLatin1String("http"))) m.insert(QStringLiteral("xesam:url"), item->id);
    return m;
}

QString MprisService::playbackStatusOf(const SessionState &state) {
    // Playing only while sound flows: a player in playing mode that waits for audio is silent.
    if (state.playing && state.processingState == ProcessingPhase::ready) return QStringLiteral("Playing");
    // Idle and completed count as stopped even with the playing flag set. What remains is paused:
    // ready but not playing, or waiting for audio in either mode.
    if (state.processingState == ProcessingPhase::idle || state.processingState == ProcessingPhase::completed)
        return QStringLiteral("Stopped");
    return QStringLiteral("Paused");
}

void MprisService::emitPropertiesChanged(const QVariantMap &changed) {
    // Before registration there is no object on the bus that the signal could speak for.
    if (!_objectRegistered) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The signal's arguments are fixed by the D-Bus standard: interface, changed properties with
    // their values, and names of properties to read again. The last list is empty because the
    // values are sent along. Qt does not send this signal for adaptor properties by itself.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    _bus.send(signal);
}

}  // namespace tamsel

#include "mpris_service.moc"
