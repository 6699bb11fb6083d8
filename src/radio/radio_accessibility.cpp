/*
 * Builds the spoken German texts and turns repeated play-state updates into single announcements
 * by remembering the id of the station last announced as playing.
 */
#include "radio/radio_accessibility.h"

#include "ui/accessibility.h"

namespace tamsel {

QString favouriteToggleName(const QString &stationName) { return QStringLiteral("Favorit: ") + stationName; }

void PlaybackAnnouncer::update(QWidget *context, PlayState state, const std::optional<Station> &station) {
    if (state == PlayState::buffering) return;  // connecting, or reconnecting after a drop-out
    if (state == PlayState::playing) {
        if (!station || _playing == station->id) return;
        _playing = station->id;
        announce(context, station->name + QStringLiteral(" läuft"));
        return;
    }
    if (!_playing) return;
    // Cleared before the station check, so the next start is announced even if no station is given
    // here.
    _playing.reset();
    if (!station) return;
    announce(context,
             station->name + (state == PlayState::paused ? QStringLiteral(" pausiert") : QStringLiteral(" gestoppt")));
}

}  // namespace tamsel
