#pragma once
// The background media-session service on Linux: an MPRIS 2 player on the D-Bus session bus.
//
// It shows what a MediaSessionHandler publishes (its session item as metadata, its session state
// as playback status) and passes the desktop's controls back to it: Play, Pause, PlayPause and
// Stop, and Next and Previous as the handler's skip requests (CanGoNext and CanGoPrevious follow
// its canSkip()). It only listens to the handler; the handler never calls it. Identity "Tamsel FM", bus
// name "org.mpris.MediaPlayer2.tamselfm", object "/org/mpris/MediaPlayer2".
//
// Threading: UI thread only; D-Bus calls are answered from the Qt event loop.

#include "audio/media_session.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace tamsel {

class MprisRootAdaptor;
class MprisPlayerAdaptor;

class MprisService final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kBusName = "org.mpris.MediaPlayer2.tamselfm";
    static constexpr const char *kObjectPath = "/org/mpris/MediaPlayer2";

    explicit MprisService(QDBusConnection bus);
    ~MprisService() override;

    // Takes the bus name. Throws Failure when there is no bus or the name is taken.
    void claimName();
    // Shows handler's item and state and answers requests with it. Throws Failure when the object
    // cannot be registered. The handler must outlive the service.
    void attach(MediaSessionHandler &handler);

    // What the bus sees (also for tests).
    QVariantMap metadata() const;
    QString playbackStatus() const;
    static QVariantMap metadataOf(const std::optional<SessionItem> &item);
    static QString playbackStatusOf(const SessionState &state);

private:
    friend class MprisPlayerAdaptor;
    void emitPropertiesChanged(const QVariantMap &changed);

    QDBusConnection _bus;
    bool _nameClaimed = false;
    bool _objectRegistered = false;
    MediaSessionHandler *_handler = nullptr;
    MprisRootAdaptor *_root = nullptr;
    MprisPlayerAdaptor *_player = nullptr;
    std::optional<SessionItem> _item;
    SessionState _state;
    bool _canSkip = false;
    Subscription _itemSubscription;
    Subscription _stateSubscription;
    Subscription _canSkipSubscription;
};

}  // namespace tamsel
