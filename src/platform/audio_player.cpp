#include "platform/audio_player.h"

#include <QUrl>

namespace tamsel {

const char *toString(ProcessingPhase phase) {
    switch (phase) {
        case ProcessingPhase::idle:
            return "idle";
        case ProcessingPhase::loading:
            return "loading";
        case ProcessingPhase::buffering:
            return "buffering";
        case ProcessingPhase::ready:
            return "ready";
        case ProcessingPhase::completed:
            return "completed";
    }
    return "?";
}

std::optional<QString> playableStreamUrl(const QString &url) {
    // Strict mode rejects malformed input instead of repairing it; only surrounding white space is
    // forgiven.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return std::nullopt;
    const QString scheme = parsed.scheme();  // QUrl lower-cases the scheme
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return parsed.toString(QUrl::FullyEncoded);
}

bool isAllowedStreamUrl(const QString &url) { return playableStreamUrl(url).has_value(); }

FailureKind httpFailureKind(int status) {
    // 404 is unavailable, while 408, 429 and 503 are faults. Values below 400 also end up as
    // faults.
    if (status >= 400 && status < 500 && status != 408 && status != 429) return FailureKind::unavailable;
    return FailureKind::fault;
}

QCoro::Task<> UnavailableAudioPlayer::stop() { co_return; }
// Coroutines, so that the failure arrives at the awaiter as any failed load does.
QCoro::Task<> UnavailableAudioPlayer::setUrl(QString) {
    throw Failure(_error);
    // Never reached, but this keyword makes the function a coroutine; without it the throw would
    // leave the call itself instead of the task.
    co_return;
}
QCoro::Task<> UnavailableAudioPlayer::play() {
    throw Failure(_error);
    co_return;
}
QCoro::Task<> UnavailableAudioPlayer::pause() { co_return; }
QCoro::Task<> UnavailableAudioPlayer::setVolume(double) { co_return; }

}  // namespace tamsel
