#pragma once
// The preference store: string values by key, kept by the host through the method channel
// ("prefGet", "prefSet"), with an in-memory copy of every value read or written in this run.
//
// The first failed channel call (no host handler, a platform error, an answer to "prefGet" that is
// neither a string nor null) switches the store to memory only for the rest of the run, silently.
// Nothing is logged and no error reaches the caller.
//
// Threading: UI thread only. The store may be destroyed while an operation is in flight.

#include "platform/method_channel.h"

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tamsel {

inline constexpr const char *kFavouriteStationKey = "favouriteStation";  // a station id, "" for none
inline constexpr const char *kNotifDialogShownKey = "notifDialogShown";  // "1" once shown

class LocalPrefs {
public:
    explicit LocalPrefs(MethodChannel &channel);

    // The stored string, or none when unset. Served from memory once known.
    QCoro::Task<std::optional<QString>> get(QString key);
    // Stores the value: in memory at once (later reads see it whatever happens), then on the host.
    QCoro::Task<> set(QString key, QString value);

    // False once a channel call failed; the channel is then never used again.
    bool nativeAvailable() const { return _state->nativeAvailable; }

    // The process-wide store over permissionsChannel().
    static LocalPrefs &instance();

private:
    struct State {
        QHash<QString, QString> memory;
        bool nativeAvailable = true;
    };
    MethodChannel *_channel;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace tamsel
