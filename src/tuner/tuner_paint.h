#pragma once
// What the tuner screen draws, as functions of its state: the dial (scale, station markers, the
// ghost's dot, needle, readout), the static noise shown while nothing is locked, and the station
// card of the signal window. The lists behind the pictures (ticks, noise bars) are plain data so
// tests can read them without a window.
//
// Colours are ARGB; sizes are logical pixels. Threading: UI thread only (fonts, painters).

#include "tuner/tuner_model.h"
#include "tuner/tuner_station.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace tamsel {

namespace tunerColours {
inline constexpr QRgb nightBrown = 0xFF120C08;  // page background, outer colour of the dial glow
inline constexpr QRgb panelBrown = 0xFF1B120B;  // signal window, text on the tune-in button
inline constexpr QRgb amber = 0xFFFFB300;
inline constexpr QRgb pink = 0xFFFF6584;
inline constexpr QRgb paleAmber = 0xFFFFD180;  // scale, readout, baseline
inline constexpr QRgb needleRed = 0xFFFF5252;
inline constexpr QRgb lockGreen = 0xFF00E676;
inline constexpr QRgb orange = 0xFFFF9800;
}  // namespace tunerColours

// ---- time bases ---------------------------------------------------------------------------------
// The glow time base: 0 to 1 over 1600 ms and back over the next 1600 ms, endlessly.
double glowPhase(std::chrono::milliseconds sinceStart);
// The factor the dial's glow is drawn with: 0.75 + 0.25 × the glow phase.
inline double glowFactor(double glowPhase) { return 0.75 + 0.25 * glowPhase; }
// The noise time base: 0 to 1 over 900 ms, then again from 0.
double noisePhase(std::chrono::milliseconds sinceStart);

// ---- the dial -----------------------------------------------------------------------------------
inline constexpr double kDialHeight = 132;

// One scale tick: a vertical line from y = 34 down by length at x; whole-MHz ticks carry their
// number.
struct DialTick {
    int tenth;  // the frequency in tenths of a MHz
    double x;
    double length;
    double opacity;
    double strokeWidth;
    bool whole;
};
// Every 0.1 MHz of the visible span and half a MHz either side, inside the scale (at most 82).
std::vector<DialTick> dialTicks(double freq, double width, double pxPerMhz);

struct DialScene {
    double freq = TunerModel::kScaleMin;
    double pxPerMhz = 100;
    double glow = 1;  // the glow factor, 0.75 … 1
    const TunerFrequencies *frequencies = nullptr;
    const std::vector<TunerStation> *stations = nullptr;
};
// Paints the dial into a width × 132 area at the painter's origin (over night brown).
void paintDial(QPainter &p, double width, const DialScene &scene);

// Paints what paintDial paints, then `over` (such as the focus ring), as one picture kept between
// frames and remade when the glow's colour at the centre moves by a step of its 8-bit channels,
// or the frequency, the scale, the stations, the size or overKey change. A resting dial costs a
// picture copy a frame instead of a gradient and a few dozen shaped texts, and the glow still
// moves in every step a screen can show (the pixels are paintDial's within two units of a channel).
// Paint at the widget's origin, unscaled.
class DialPicture {
public:
    void paint(QPainter &p, double width, const DialScene &scene, int overKey,
               const std::function<void(QPainter &)> &over);

private:
    struct Key {
        int glowStep = -1;
        double freq = -1;
        double pxPerMhz = 0;
        TunerFrequencies frequencies;
        std::vector<TunerStation> stations;
        int overKey = 0;
        QSize pixels;
        qreal dpr = 0;
        bool operator==(const Key &) const = default;
    };
    std::optional<Key> _key;
    QImage _picture;
};
// The step of the glow at which DialPicture is remade: the 8-bit alpha of the glow's colour at the
// centre.
int dialGlowStep(double glow);

// The readout under the needle: "96.5 MHz".
QString mhzText(double mhz);

// ---- static noise -------------------------------------------------------------------------------
struct StaticBar {
    QRectF rect;
    double opacity;  // of white
};
struct StaticPicture {
    std::vector<StaticBar> bars;  // 90
    QRectF scanLine;              // white at opacity 0.1
};
// The noise at phase t on an area of size: seeded with floor(1000 t), so a phase always gives the
// same picture.
StaticPicture staticPicture(double t, QSizeF size);
void paintStatic(QPainter &p, const QRectF &area, double t);

// ---- the station card ---------------------------------------------------------------------------
// The card of a locked station in the signal window's content area (inset 18 inside it).
void paintStationCard(QPainter &p, const QRectF &area, const TunerStation &station, double mhz);
// The card's state line: "EINGERASTET" for a live station, else its status label in capitals.
QString stationCardState(const TunerStation &station);
// "12 Hörer gerade live".
QString listenerLine(std::int64_t listeners);

// ---- shared drawing helpers ---------------------------------------------------------------------
// One line of text whose left edge is at x and top at top; returns its width.
double drawTextAt(QPainter &p, const QFont &font, const QColor &colour, const QString &text, double x, double top);
// One line cut with an ellipsis to width, top at top.
void drawElidedAt(QPainter &p, const QFont &font, const QColor &colour, const QString &text, double x, double top,
                  double width);
// Icons and soft glows are the control kit's (ui/controls/painting.h).

// Glyphs of the icon font used on the tuner.
namespace tunerIcons {
inline constexpr char16_t chevronDown = 0xE313;
inline constexpr char16_t power = 0xE8AC;
inline constexpr char16_t signalOff = 0xE1DA;
inline constexpr char16_t musicNote = 0xE405;
inline constexpr char16_t headphones = 0xF01F;
}  // namespace tunerIcons

}  // namespace tamsel
