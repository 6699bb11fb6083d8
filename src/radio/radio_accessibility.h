#pragma once
// How the radio screens present themselves to assistive technology (a screen reader), beyond each
// widget's own entry in the registry (ui/accessibility.h: the kit's controls are buttons and
// toggles, the mini player bar and the programme and history panels named groups):
// PlaybackAnnouncer reads out the station that starts playing and a pause or stop of it.
//
// Threading: UI thread only.

#include "live/records.h"

#include <QString>

#include <optional>

class QWidget;

namespace tamsel {

// Toggles keep their names and say their state as checked or not (a check box to a screen reader,
// which speaks the new state when it changes): the heart of a station is "Favorit: Pop", checked
// while Pop is the favourite; the mute buttons are "Stumm", checked while the sound is off.
QString favouriteToggleName(const QString &stationName);
inline const QString kMuteToggleName = QStringLiteral("Stumm");

// "Pop läuft" once a station plays (again after a pause or stop, or another station), "Pop
// pausiert" / "Pop gestoppt" when it stops playing on request; a drop-out that reconnects says
// nothing, since the bar shows it.
class PlaybackAnnouncer {
public:
    // The play state and station as shown now; context: a widget of the window that reads it out.
    void update(QWidget *context, PlayState state, const std::optional<Station> &station);

private:
    std::optional<QString> _playing;  // the station announced as playing
};

}  // namespace tamsel
