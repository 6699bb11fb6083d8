#include "platform/audio_player.h"

#include <QUrl>

namespace tamsel {

const char *toString(ProcessingPhase phase) {
    switch (phase) {
    case ProcessingPhase::idle: return "idle";
    case ProcessingPhase::loading: return "loading";
    case ProcessingPhase::buffering: return "buffering";
    case ProcessingPhase::ready: return "ready";
    case ProcessingPhase::completed: return "completed";
    }
    return "?";
}

bool isAllowedStreamUrl(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return false;
    const QString scheme = parsed.scheme();  // QUrl lower-cases the scheme
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace tamsel
