#pragma once
// What the radio tab and the mini player bar show, decided without a window: badges, card lines,
// chips, frames, the grid's columns, the header pill, the live count, the bar's second line and
// the mapping of player reports to the shown play state. Widgets read these and paint.

#include "live/records.h"
#include "platform/audio_player.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tamsel {

// A line of text with its colour and weight.
struct TextLine {
    QString text;
    QColor color;
    int weight = 400;
    bool operator==(const TextLine &) const = default;
};

// The facts about one station card, derived on every rebuild.
struct CardFacts {
    bool hasStatus = false;  // the service holds a status for the station
    bool live = false;       // a status is present and the station is available
    bool selected = false;   // the service's selection
    bool onAirHere = false;  // selected, and the shown state is playing or buffering
    bool comingSoon = false;
    bool maintenance = false;
    bool favourite = false;
    bool operator==(const CardFacts &) const = default;
};

CardFacts cardFacts(const Station &station, const LiveStatus *status, const std::optional<QString> &selectedId,
                    const std::optional<QString> &favouriteId, PlayState playState);

// ---- the status badge --------------------------------------------------------------------------

enum class BadgeMark { none, clock, wrench, pulsingDot };

struct BadgeView {
    BadgeMark mark = BadgeMark::none;
    QString text;
    QColor color;
    bool operator==(const BadgeView &) const = default;
};

BadgeView statusBadge(const CardFacts &facts, bool statusesLoaded, const LiveStatus *status);

// ---- the card's lines, heart, chip and frame ---------------------------------------------------

// Coming soon / maintenance texts in orange; else the status's display text, or the tagline.
TextLine cardFirstLine(const Station &station, const CardFacts &facts, const LiveStatus *status);
// Coming soon / maintenance texts; else the artist when known, else the genre.
TextLine cardSecondLine(const Station &station, const CardFacts &facts, const LiveStatus *status);

struct IconView {
    char16_t icon = 0;
    QColor color;  // the icon's colour
    QColor fill;   // the square behind it (transparent for none)
    bool operator==(const IconView &) const = default;
};

IconView cardHeart(bool favourite);
IconView actionChip(const CardFacts &facts);

struct FrameView {
    QColor border;
    double borderWidth = 1;
    QColor glow;  // transparent: no glow
    double glowBlur = 0;
    bool operator==(const FrameView &) const = default;
};

FrameView cardFrame(const CardFacts &facts);
// Linear blend of two frames (t = 0 gives a, 1 gives b), for the frame's animated change.
FrameView blendFrames(const FrameView &a, const FrameView &b, double t);

// Everything one station card shows.
struct CardView {
    Station station;
    CardFacts facts;
    BadgeView badge;
    TextLine firstLine;
    TextLine secondLine;
    IconView heart;
    IconView chip;
    FrameView frame;
    double artIntensity = 1.0;  // 1.0 when live, 0.38 otherwise
    bool operator==(const CardView &other) const;
};

CardView cardView(const Station &station, const LiveStatus *status, const std::optional<QString> &selectedId,
                  const std::optional<QString> &favouriteId, PlayState playState, bool statusesLoaded);

// ---- the grid, the header and the section title ------------------------------------------------

// 4 columns at 1050 or more, 3 at 700 or more, else 2.
int gridColumns(double width);
inline constexpr double kGridSpacing = 12;
inline constexpr double kTileAspect = 0.74;  // width / height
// Width and height of one tile for the grid's available width.
double tileWidth(double gridWidth);
double tileHeight(double gridWidth);

// "LIVE · 12" while playing; none otherwise.
std::optional<QString> headerPillText(PlayState playState, std::int64_t totalListeners);

// "3/5 live": stations with a status / all stations; none before the first successful poll.
using StatusLookup = std::function<const LiveStatus *(const QString &stationId)>;
std::optional<QString> liveCountText(const std::vector<Station> &stations, const StatusLookup &statusOf,
                                     bool statusesLoaded);

// The notice for a station that cannot be played now.
QString notAvailableNotice(const Station &station);
// The notice when the player stopped trying a station's stream: refused for good, or unavailable
// for longer than the handler waits.
QString streamRefusedNotice(const Station &station, FailureKind kind);

// ---- the mini player bar -----------------------------------------------------------------------

// The first line: the station's name, or "Tamsel FM" without a station.
QString miniFirstLine(const Station *current);
TextLine miniSecondLine(const Station *current, PlayState playState, const LiveStatus *status);

// The shown play state for a player report; wantPlaying is the listener's wish for sound, so a
// player that stopped on its own while sound is wanted shows as buffering.
PlayState playStateFor(const PlayerReport &report, bool wantPlaying);

// The bar's volume button: mute remembers the volume, the next press restores it.
struct VolumeState {
    double volume = 1.0;
    double lastVolume = 1.0;
    VolumeState toggled() const;
    bool operator==(const VolumeState &) const = default;
};
char16_t volumeIcon(double volume);

// The title and artist passed to the operating system's now-playing text: the title (or the
// stream title without one) and the artist.
struct NowPlayingText {
    std::optional<QString> title;
    std::optional<QString> artist;
};
NowPlayingText nowPlayingText(const LiveStatus &status);

// ---- programme and history panels --------------------------------------------------------------

// "Mia · 06:00 – 10:00" (host first).
QString currentShowLine(const ShowSlot &slot);
// "Dienstag · 18:00 – 20:00 · Tom" (day first, host last).
QString nextShowLine(const ShowSlot &slot);
// "vor 125s entdeckt": whole seconds between the first and the last sighting.
QString heardForText(const TrackPlay &entry);
inline constexpr int kHistoryRows = 5;

}  // namespace tamsel
