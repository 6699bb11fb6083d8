/*
 * Builds the tuner's station snapshots from a service record, an optional live status and an
 * accent colour, and words each availability in German.
 */
#include "tuner/tuner_station.h"

namespace tamsel {

TunerStation TunerStation::placeholder() {
    TunerStation s;
    s.id = QStringLiteral("_");
    s.name = QStringLiteral("—");
    s.accent = QColor::fromRgba(0xFF6C63FF);
    return s;
}

TunerStation TunerStation::of(const Station &station, const LiveStatus *status, const QColor &accent) {
    TunerStation s;
    s.id = station.id;
    s.name = station.name;
    s.genre = station.genre;
    // Any other value, including unknown ones, leaves this false.
    s.available = station.availability == Availability::available;
    s.statusLabel = tunerStatusLabel(station.availability);
    // Without a status listeners stays empty, which is what makes isLive() false; a status with 0
    // listeners still counts as live.
    if (status) {
        s.listeners = status->listeners;
        s.nowPlaying = status->display();
    }
    s.accent = accent;
    return s;
}

QString tunerStatusLabel(Availability availability) {
    switch (availability) {
        case Availability::available:
            return QStringLiteral("Auf Sendung");
        case Availability::comingSoon:
            return QStringLiteral("Bald auf Sendung");
        case Availability::maintenance:
            return QStringLiteral("Wartung");
        default:  // unknown, and anything added after it
            return QStringLiteral("Unbekannt");
    }
}

}  // namespace tamsel
