#pragma once
// How the radio screens present themselves to assistive technology (a screen reader):
// - every Tappable is a push button with a press action, or a toggle with a checked state and a
//   toggle action (Tappable::setCheckable);
// - the mini player bar and the programme and history panels are named groups;
// - PlaybackAnnouncer reads out the station that starts playing and a pause or stop of it.
//
// Threading: UI thread only.

#include "live/records.h"

#include <QString>

#include <optional>

class QWidget;

namespace tamsel {

// Registers the radio widgets' accessibility (once; Tappable's constructor calls it).
void installRadioAccessibility();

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
