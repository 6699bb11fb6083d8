/*
 * Decides what the station cards, the header and the mini player bar show, through functions that
 * keep no state and paint nothing. For a card, cardView first reduces the station, its status and
 * the two chosen ids to flags with cardFacts, then hands those flags to the badge, line, heart,
 * chip and frame functions. Badge, lines and chip test coming soon before maintenance, and both
 * before anything about playback, so these parts of a card agree with each other. blendFrames then
 * gives the steps between two frames, and gridColumns feeds the tile measures. The remaining
 * functions serve the header, the notices, the bar and the programme panels.
 */
#include "radio/station_view.h"

#include "radio/station_art.h"
#include "ui/theme.h"

#include <chrono>

namespace tamsel {

namespace {

QColor opacity(QRgb colour, double x) { return withOpacity(colour, x); }

// An empty string counts like a missing one, so callers move on to their fallback instead of
// showing a blank line.
bool present(const std::optional<QString> &text) { return text && !text->isEmpty(); }

}  // namespace

// A null status and unset ids are valid input: each id is tested before it is read, and an unset
// one leaves its flags false. A station in maintenance that still has a status gets hasStatus true
// but live false.
CardFacts cardFacts(const Station &station, const LiveStatus *status, const std::optional<QString> &selectedId,
                    const std::optional<QString> &favouriteId, PlayState playState) {
    CardFacts f;
    f.hasStatus = status != nullptr;
    f.live = f.hasStatus && station.availability == Availability::available;
    f.selected = selectedId && *selectedId == station.id;
    // Buffering counts as on air, so the pause chip and the pink frame appear while the stream
    // still connects. A paused station is only selected: violet frame and play chip.
    f.onAirHere = f.selected && (playState == PlayState::playing || playState == PlayState::buffering);
    f.comingSoon = station.availability == Availability::comingSoon;
    f.maintenance = station.availability == Availability::maintenance;
    f.favourite = favouriteId && *favouriteId == station.id;
    return f;
}

// The order of the tests is the precedence. Coming soon and maintenance are known from the station
// itself, so they show even before the first statuses are in; until then every other station shows
// the loading text, even if a status is passed.
BadgeView statusBadge(const CardFacts &facts, bool statusesLoaded, const LiveStatus *status) {
    if (facts.comingSoon) return {BadgeMark::clock, QStringLiteral("BALD"), QColor::fromRgba(palette::amber)};
    if (facts.maintenance) return {BadgeMark::wrench, QStringLiteral("WARTUNG"), QColor::fromRgba(palette::orange)};
    if (!statusesLoaded) return {BadgeMark::none, QStringLiteral("LADE…"), opacity(palette::white, 0.38)};
    // In cardView a live station implies a status; the null test covers a caller whose facts and
    // status do not belong together, as the next line reads the listener count.
    if (!facts.live || !status) return {BadgeMark::none, QStringLiteral("NICHT LIVE"), opacity(palette::white, 0.38)};
    return {BadgeMark::pulsingDot, QStringLiteral("LIVE · %1").arg(status->listeners),
            QColor::fromRgba(palette::liveGreen)};
}

TextLine cardFirstLine(const Station &station, const CardFacts &facts, const LiveStatus *status) {
    const QColor orange = QColor::fromRgba(palette::orange);
    if (facts.comingSoon) return {QStringLiteral("Bald auf Sendung"), orange, 600};
    if (facts.maintenance) return {QStringLiteral("In Wartung"), orange, 600};
    // Reached only for stations that are neither coming soon nor in maintenance, so a status can't
    // override those two texts.
    std::optional<QString> display = status ? status->display() : std::nullopt;
    return {present(display) ? *display : tagline(station), opacity(palette::white, 0.9), 600};
}

TextLine cardSecondLine(const Station &station, const CardFacts &facts, const LiveStatus *status) {
    const QColor dim = opacity(palette::white, 0.4);
    if (facts.comingSoon) return {QStringLiteral("Wir arbeiten daran"), dim};
    if (facts.maintenance) return {QStringLiteral("Gleich wieder da"), dim};
    if (status && present(status->artist)) return {*status->artist, dim};
    return {station.genre, dim};
}

IconView cardHeart(bool favourite) {
    if (favourite) return {icons::favorite, QColor::fromRgba(palette::pink), opacity(palette::pink, 0.15)};
    return {icons::favoriteBorder, opacity(palette::white, 0.6), opacity(palette::white, 0.06)};
}

// Availability wins over playback: a station in maintenance shows the wrench even while it is on
// air here. cardFrame looks only at onAirHere and selected, so the same card still gets the pink
// frame.
IconView actionChip(const CardFacts &facts) {
    if (facts.comingSoon) return {icons::schedule, QColor::fromRgba(palette::amber), opacity(palette::amber, 0.2)};
    if (facts.maintenance) return {icons::build, QColor::fromRgba(palette::orange), opacity(palette::orange, 0.2)};
    if (facts.onAirHere) return {icons::pause, QColor::fromRgba(palette::pink), opacity(palette::pink, 0.25)};
    return {icons::playArrow, QColor::fromRgba(palette::lightViolet), opacity(palette::violet, 0.18)};
}

FrameView cardFrame(const CardFacts &facts) {
    if (facts.onAirHere) return {opacity(palette::pink, 0.6), 1.5, opacity(palette::pink, 0.2), 18};
    if (facts.selected) return {opacity(palette::violet, 0.35), 1, opacity(palette::violet, 0.12), 14};
    // Alpha 0 is what marks a missing glow for blendFrames.
    return {opacity(palette::white, 0.07), 1, QColor(0, 0, 0, 0), 0};
}

// Halfway (t = 0.5) from the plain frame to the on-air frame, the border is 1.25 wide, the blur 9
// and the glow pink at alpha 0.1. t is not clamped here, so it has to stay within 0 to 1.
FrameView blendFrames(const FrameView &a, const FrameView &b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    const auto mixColour = [&](QColor x, QColor y) {
        // A missing glow fades in the other's hue instead of passing through black.
        if (x.alpha() == 0) x = QColor(y.red(), y.green(), y.blue(), 0);
        // The same for a glow that fades out: it keeps its own hue to the end. If both are
        // transparent, the result is transparent too.
        if (y.alpha() == 0) y = QColor(x.red(), x.green(), x.blue(), 0);
        return QColor::fromRgbF(
            static_cast<float>(mix(x.redF(), y.redF())), static_cast<float>(mix(x.greenF(), y.greenF())),
            static_cast<float>(mix(x.blueF(), y.blueF())), static_cast<float>(mix(x.alphaF(), y.alphaF())));
    };
    return {mixColour(a.border, b.border), mix(a.borderWidth, b.borderWidth), mixColour(a.glow, b.glow),
            mix(a.glowBlur, b.glowBlur)};
}

// Compares the station by these fields only. A further station field that a card comes to show
// must be added here, or two views that differ only in it count as equal.
bool CardView::operator==(const CardView &o) const {
    return station.id == o.station.id && station.name == o.station.name && station.genre == o.station.genre &&
           station.availability == o.station.availability && station.streamUrl == o.station.streamUrl &&
           facts == o.facts && badge == o.badge && firstLine == o.firstLine && secondLine == o.secondLine &&
           heart == o.heart && chip == o.chip && frame == o.frame && artIntensity == o.artIntensity;
}

CardView cardView(const Station &station, const LiveStatus *status, const std::optional<QString> &selectedId,
                  const std::optional<QString> &favouriteId, PlayState playState, bool statusesLoaded) {
    CardView v;
    v.station = station;
    // The facts must come first, as all the parts below except the first two fields are derived
    // from them. The view keeps texts and numbers but not the status pointer, which needs to be
    // valid only during this call.
    v.facts = cardFacts(station, status, selectedId, favouriteId, playState);
    v.badge = statusBadge(v.facts, statusesLoaded, status);
    v.firstLine = cardFirstLine(station, v.facts, status);
    v.secondLine = cardSecondLine(station, v.facts, status);
    v.heart = cardHeart(v.facts.favourite);
    v.chip = actionChip(v.facts);
    v.frame = cardFrame(v.facts);
    v.artIntensity = v.facts.live ? 1.0 : 0.38;
    return v;
}

int gridColumns(double width) {
    if (width >= 1050) return 4;
    if (width >= 700) return 3;
    return 2;
}

double tileWidth(double gridWidth) {
    const int columns = gridColumns(gridWidth);
    // Only the gaps between columns are taken off. A width of 1050 gives 4 columns and 3 gaps:
    // (1050 - 36) / 4 = 253.5. The lower bound of 0 matters for widths below 12, where the single
    // gap of two columns is wider than the grid.
    return std::max(0.0, (gridWidth - (columns - 1) * kGridSpacing) / columns);
}

double tileHeight(double gridWidth) { return tileWidth(gridWidth) / kTileAspect; }

std::optional<QString> headerPillText(PlayState playState, std::int64_t totalListeners) {
    if (playState != PlayState::playing) return std::nullopt;
    return QStringLiteral("LIVE · %1").arg(totalListeners);
}

std::optional<QString> liveCountText(const std::vector<Station> &stations, const StatusLookup &statusOf,
                                     bool statusesLoaded) {
    if (!statusesLoaded) return std::nullopt;
    int live = 0;
    // Counts by status alone, unlike CardFacts::live: a station in maintenance that has a status
    // is counted here although its card is not live.
    for (const Station &s : stations) live += statusOf(s.id) != nullptr ? 1 : 0;
    return QStringLiteral("%1/%2 live").arg(live).arg(stations.size());
}

QString notAvailableNotice(const Station &station) {
    return station.name + QStringLiteral(" ist gerade nicht verfügbar – schau später wieder rein.");
}

QString streamRefusedNotice(const Station &station, FailureKind kind) {
    if (kind == FailureKind::refused)
        return station.name + QStringLiteral(" lässt sich nicht abspielen – der Stream wird abgelehnt.");
    return station.name + QStringLiteral(" ist gerade nicht zu hören – versuch es später noch einmal.");
}

QString miniFirstLine(const Station *current) { return current ? current->name : QStringLiteral("Tamsel FM"); }

// The first case that fits wins: no station, connecting, the current track, the tagline.
// Connecting comes before the track, so a status already at hand does not hide that no sound is
// playing yet.
TextLine miniSecondLine(const Station *current, PlayState playState, const LiveStatus *status) {
    const QColor dim = opacity(palette::white, 0.55);
    if (!current) return {QStringLiteral("Wähle einen Sender und hör direkt rein."), dim, 400};
    if (playState == PlayState::buffering)
        return {QStringLiteral("Verbinde mit dem Stream …"), opacity(palette::orange, 0.9), 600};
    if (status) {
        // The artist is shown only together with a display text; a status with an artist alone
        // falls through to the tagline.
        if (const auto display = status->display(); present(display)) {
            if (present(status->artist)) return {*status->artist + QStringLiteral(" · ") + *display, dim, 400};
            return {*display, dim, 400};
        }
    }
    return {tagline(*current), dim, 400};
}

// A report that says playing wins over its phase. Otherwise the listener's wish decides between
// waiting and stopped: a ready player shows as buffering if sound is wanted, else as paused.
PlayState playStateFor(const PlayerReport &report, bool wantPlaying) {
    if (report.playing) return PlayState::playing;
    switch (report.phase) {
        case ProcessingPhase::loading:
        case ProcessingPhase::buffering:
            return PlayState::buffering;
        case ProcessingPhase::idle:
            return wantPlaying ? PlayState::buffering : PlayState::idle;
        case ProcessingPhase::ready:
        case ProcessingPhase::completed:
            return wantPlaying ? PlayState::buffering : PlayState::paused;
    }
    // Reached only by a phase that no case above names.
    return PlayState::idle;
}

// Returns the next state and leaves this one unchanged. From volume 0.7 it gives {0, 0.7}, and
// from there {0.7, 0.7}. Sound comes back only if lastVolume is above 0.
VolumeState VolumeState::toggled() const {
    if (volume > 0) return {0.0, volume};
    return {lastVolume, lastVolume};
}

char16_t volumeIcon(double volume) {
    if (volume <= 0) return icons::volumeOff;
    return volume >= 0.5 ? icons::volumeUp : icons::volumeDown;
}

NowPlayingText nowPlayingText(const LiveStatus &status) {
    return {status.title ? status.title : status.streamTitle, status.artist};
}

QString currentShowLine(const ShowSlot &slot) {
    return slot.host + QStringLiteral(" · ") + slot.timeStart + QStringLiteral(" – ") + slot.timeEnd;
}

QString nextShowLine(const ShowSlot &slot) {
    return slot.day + QStringLiteral(" · ") + slot.timeRange() + QStringLiteral(" · ") + slot.host;
}

QString heardForText(const TrackPlay &entry) {
    // The cast cuts off fractions: 125.9 seconds show as 125.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(entry.heardFor()).count();
    return QStringLiteral("vor %1s entdeckt").arg(seconds);
}

}  // namespace tamsel
