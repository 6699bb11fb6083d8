#pragma once
// Generated station art. Stations have no pictures: each id gets two colours, one of five abstract
// patterns and a tagline. Five stations of the network have hand-picked art; every other id gets
// art derived from a 16-bit hash of its UTF-16 code units, so it looks the same on every run.
//
// StationArt::of is a table lookup or one pass over the id; callers use it on every rebuild
// without a cache. StationArtPainter draws at most 16 primitives over two gradient fills.

#include "live/records.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

namespace tamsel {

struct StationArt {
    QColor primary;    // opaque; first background colour and the station's accent
    QColor secondary;  // opaque; second background colour
    ArtPattern pattern = ArtPattern::rings;
    QString tagline;

    // Never fails; the empty id has art too.
    static StationArt of(const QString &stationId);

    // The 16-bit hash behind generated art: h = 7, then h = (h * 31 + c) & 0xFFFF per code unit.
    static quint16 hashOf(const QString &stationId);
    // HSL (hue in degrees 0..360, saturation and lightness 0..1) to an opaque colour; components
    // rounded to the nearest integer, halves away from zero.
    static QColor fromHsl(double hue, double saturation, double lightness);

    friend bool operator==(const StationArt &, const StationArt &) = default;
};

// The tagline of a station: the tagline of its generated art.
QString tagline(const Station &station);

// Paints a StationArt into a W x H rectangle whose top-left corner is the origin.
// phase: 0..1, one unit is one cycle of the pattern's motion. intensity: 0..1, 1 is full colour.
class StationArtPainter {
public:
    StationArtPainter(StationArt art, double phase, double intensity)
        : _art(std::move(art)), _phase(phase), _intensity(intensity) {}

    void paint(QPainter &painter, const QSizeF &size) const;
    // True when a picture painted by `previous` may differ from this one.
    bool shouldRepaint(const StationArtPainter &previous) const {
        return previous._phase != _phase || previous._intensity != _intensity || !(previous._art == _art);
    }

    const StationArt &art() const { return _art; }
    double phase() const { return _phase; }
    double intensity() const { return _intensity; }

    // Geometry of the patterns (exposed for tests and for hit-free reuse).
    static QPointF patternCentre(const QSizeF &size);
    static std::vector<double> ringRadii(const QSizeF &size, double phase);                    // 7 radii
    static std::vector<std::vector<QPointF>> wavePolylines(const QSizeF &size, double phase);  // 5 lines
    static std::vector<QRectF> barRects(const QSizeF &size, double phase);                     // 14 bars
    static std::vector<QPointF> burstEnds(const QSizeF &size, double phase);                   // 16 ray ends

private:
    StationArt _art;
    double _phase;
    double _intensity;
};

// Paints like StationArtPainter::paint for a widget that repaints the art every frame: the
// background and the shade are kept as pictures at the device pixel ratio (remade when the art,
// the intensity, the size or the ratio change), so a frame draws two pictures and the pattern.
// The pictures are at the painter's scale only: paint at the origin, unscaled, onto a device of
// ratio dpr.
class StationArtLayers {
public:
    void paint(QPainter &painter, const StationArtPainter &art, const QSizeF &size, qreal dpr);

private:
    StationArt _art;
    double _intensity = -1;
    QSize _pixels;
    qreal _dpr = 0;
    QImage _background;
    QImage _shade;
};

}  // namespace tamsel
