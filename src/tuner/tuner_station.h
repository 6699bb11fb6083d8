#pragma once
// One station as the hidden tuner sees it: an immutable snapshot taken when the tuner opens. The
// tuner never refreshes these while it is open.

#include "live/records.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace tamsel {

struct TunerStation {
    QString id;
    QString name;
    QString genre;
    bool available = false;                 // the tune-in button depends on this
    QString statusLabel;                    // availability in German ("Auf Sendung", …)
    std::optional<std::int64_t> listeners;  // none when the service holds no status for the station
    std::optional<QString> nowPlaying;      // the status's display text; none without a status
    QColor accent;                          // the primary colour of the station's artwork

    // Live on the tuner: a status is present (independent of availability). The green lock badge,
    // the listener line and the coloured scale marker depend on this.
    bool isLive() const { return listeners.has_value(); }

    // The starting point of an empty station list: id "_", name "—", violet accent.
    static TunerStation placeholder();
    // The snapshot of one station of the service, with its status when the service holds one and
    // the primary colour of its artwork.
    static TunerStation of(const Station &station, const LiveStatus *status, const QColor &accent);

    bool operator==(const TunerStation &) const = default;
};

// "Auf Sendung", "Bald auf Sendung", "Wartung", and "Unbekannt" for any later availability.
QString tunerStatusLabel(Availability availability);

}  // namespace tamsel
