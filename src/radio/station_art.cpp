/*
 * Gives a station its look, two colours, a pattern and a slogan, and paints it as a background, a
 * pattern and a dark shade on top. Some ids have a fixed look; the others get theirs from a hash
 * of the id, so it stays the same without being stored. The geometry functions turn a size and a
 * phase into radii, points or rectangles for the pattern. StationArtPainter draws all three layers
 * afresh, while StationArtLayers keeps background and shade as pictures and redraws the pattern
 * between them.
 */
#include "radio/station_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tamsel {

namespace {

constexpr double kPi = std::numbers::pi;

QColor rgb(QRgb argb) { return QColor::fromRgba(argb); }

// Replaces the colour's own alpha rather than scaling it; the clamp keeps to the range setAlphaF
// expects.
QColor atOpacity(QColor c, double opacity) {
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

struct FixedArt {
    const char16_t *id;
    QRgb primary;
    QRgb secondary;
    ArtPattern pattern;
    const char *tagline;
};

// Ids are compared exactly, including case, and a match here bypasses the hash.
const std::array<FixedArt, 5> kFixedArt{{
    {u"pop", 0xFFFF6584, 0xFFFFC371, ArtPattern::burst, "Die Charts. Ohne Werbepause."},
    {u"rock", 0xFFFF4D4D, 0xFF6C63FF, ArtPattern::bars, "Gitarren laut, Ansagen kurz."},
    {u"schlager", 0xFF22D3EE, 0xFFA3E635, ArtPattern::waves, "Deutsche Hits zum Mitsingen."},
    {u"live", 0xFF6C63FF, 0xFFFF6584, ArtPattern::rings, "Wenn wir senden, ist es echt."},
    {u"remix", 0xFF8B5CF6, 0xFF22D3EE, ArtPattern::grid, "Bekannt, aber schneller."},
}};

// Indexed by the hash modulo 5, so a new order changes the pattern of stations outside the table,
// and a new entry needs the divisor in of() changed too.
constexpr std::array<ArtPattern, 5> kPatternOrder{ArtPattern::rings, ArtPattern::waves, ArtPattern::grid,
                                                  ArtPattern::bars, ArtPattern::burst};

}  // namespace

quint16 StationArt::hashOf(const QString &stationId) {
    quint32 h = 7;
    // Keeping 16 bits at each step rules out an overflow, as 65535 * 31 + 65535 fits easily. The
    // id "a" (97) gives 7 * 31 + 97 = 314.
    for (QChar c : stationId) h = (h * 31 + c.unicode()) & 0xFFFF;
    return static_cast<quint16>(h);
}

QColor StationArt::fromHsl(double hue, double saturation, double lightness) {
    // Expects hue from 0 to below 360 and the other two from 0 to 1. c is the range between the
    // strongest and weakest channel, x the middle channel and m the amount added to all three. Hue
    // 120, saturation 0.65 and lightness 0.60 give c = 0.52, x = 0 and m = 0.34: green is 0.86 *
    // 255, rounded to 219, red and blue are 87.
    const double c = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    const double x = c * (1.0 - std::abs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double m = lightness - c / 2.0;
    double r = 0, g = 0, b = 0;
    if (hue < 60) {
        r = c, g = x;
    } else if (hue < 120) {
        r = x, g = c;
    } else if (hue < 180) {
        g = c, b = x;
    } else if (hue < 240) {
        g = x, b = c;
    } else if (hue < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    // std::round rounds halves away from zero.
    const auto channel = [m](double v) { return std::clamp(static_cast<int>(std::round((v + m) * 255.0)), 0, 255); };
    return QColor(channel(r), channel(g), channel(b));
}

StationArt StationArt::of(const QString &stationId) {
    for (const FixedArt &row : kFixedArt) {
        if (stationId == QStringView(row.id)) {
            return StationArt{rgb(row.primary), rgb(row.secondary), row.pattern, QString::fromUtf8(row.tagline)};
        }
    }
    // The id "a" with hash 314 gets hue 314, second hue (314 + 48) % 360 = 2 and pattern 314 % 5 =
    // 4, burst. The remainder keeps the second hue in the range fromHsl expects.
    const quint16 h = hashOf(stationId);
    const int hue = h % 360;
    return StationArt{fromHsl(hue, 0.65, 0.60), fromHsl((hue + 48) % 360, 0.65, 0.45), kPatternOrder[h % 5],
                      QStringLiteral("Neu im Tamsel-Netz.")};
}

QString tagline(const Station &station) { return StationArt::of(station.id).tagline; }

QPointF StationArtPainter::patternCentre(const QSizeF &size) { return {0.72 * size.width(), 0.5 * size.height()}; }

std::vector<double> StationArtPainter::ringRadii(const QSizeF &size, double phase) {
    const double s = std::min(std::abs(size.width()), std::abs(size.height()));
    std::vector<double> radii;
    // Rings lie 0.1 of the shorter side apart and each swings by at most 0.03, so they never
    // touch. With a shorter side of 100, ring 1 at phase 0 has 10 + 3 * sin(1), about 12.5. A
    // phase one higher gives the same radii, so the movement can loop.
    for (int i = 1; i <= 7; ++i) radii.push_back(s * (0.1 * i + 0.03 * std::sin(i + 2 * kPi * phase)));
    return radii;
}

std::vector<std::vector<QPointF>> StationArtPainter::wavePolylines(const QSizeF &size, double phase) {
    const double w = size.width();
    const double h = size.height();
    std::vector<std::vector<QPointF>> lines;
    for (int i = 0; i < 5; ++i) {
        // The lines rest at 20, 35, 50, 65 and 80 percent of the height and swing by 5 percent, so
        // neighbours cannot meet.
        const double base = (0.2 + 0.15 * i) * h;
        std::vector<QPointF> points{QPointF(0, base)};
        for (double x = 0; x <= w; x += 6) {
            // Two full waves across the width; adding i shifts each line against the one above, so
            // they do not move in step.
            points.emplace_back(x, base + 0.05 * h * std::sin(4 * kPi * x / w + 2 * kPi * phase + i));
        }
        lines.push_back(std::move(points));
    }
    return lines;
}

std::vector<QRectF> StationArtPainter::barRects(const QSizeF &size, double phase) {
    const double w = size.width();
    const double h = size.height();
    // 14 bars at a pitch of 1.7 bar widths make 23.8. At width 238 a bar is 10 wide, the first
    // starts at 4 and the last ends at 235.
    const double wb = w / 23.8;
    std::vector<QRectF> bars;
    for (int i = 0; i < 14; ++i) {
        const double left = 1.7 * i * wb + 0.4 * wb;
        // Ranges from 15 to 75 percent of the height; the rectangle starts at h - height, so the
        // bars stand on the bottom edge.
        const double height = (0.15 + 0.6 * (0.5 + 0.5 * std::sin(1.3 * i + 2 * kPi * phase))) * h;
        bars.emplace_back(left, h - height, wb, height);
    }
    return bars;
}

std::vector<QPointF> StationArtPainter::burstEnds(const QSizeF &size, double phase) {
    const double s = std::min(std::abs(size.width()), std::abs(size.height()));
    const QPointF centre = patternCentre(size);
    std::vector<QPointF> ends;
    for (int i = 0; i < 16; ++i) {
        // The rays are 22.5 degrees apart, and a phase going from 0 to 1 turns them all by 0.6
        // radians, about 34 degrees.
        const double a = 2 * kPi * i / 16 + 0.6 * phase;
        ends.push_back(centre + 0.55 * s * QPointF(std::cos(a), std::sin(a)));
    }
    return ends;
}

namespace {

// The three layers of the art, bottom to top. The background and the shade do not depend on the
// phase; only the pattern moves.
void paintBackground(QPainter &p, const StationArt &art, const QSizeF &size, double a) {
    QLinearGradient background(QPointF(0, 0), QPointF(size.width(), size.height()));
    background.setColorAt(0, atOpacity(art.primary, 0.85 * a));
    background.setColorAt(1, atOpacity(art.secondary, 0.75 * a));
    p.fillRect(QRectF(QPointF(0, 0), size), background);
}

// In white, with the painter's antialiasing on.
void paintPattern(QPainter &p, ArtPattern pattern, const QSizeF &size, double phase, double a) {
    if (a <= 0) return;
    const double w = size.width();
    const double h = size.height();
    QPen line(atOpacity(Qt::white, 0.2 * a), 1.6);
    line.setJoinStyle(Qt::RoundJoin);
    line.setCapStyle(Qt::FlatCap);
    switch (pattern) {
        case ArtPattern::rings: {
            p.setPen(line);
            // Without this the circles would be filled with whatever brush the painter still
            // holds.
            p.setBrush(Qt::NoBrush);
            const QPointF centre = StationArtPainter::patternCentre(size);
            for (double r : StationArtPainter::ringRadii(size, phase)) p.drawEllipse(centre, r, r);
            break;
        }
        case ArtPattern::waves: {
            p.setPen(line);
            p.setBrush(Qt::NoBrush);
            for (const auto &points : StationArtPainter::wavePolylines(size, phase)) {
                p.drawPolyline(points.data(), static_cast<int>(points.size()));
            }
            break;
        }
        case ArtPattern::grid: {
            p.setPen(line);
            // The spacing is fixed at 18 whatever the size, and the phase is not used, so this
            // pattern stands still.
            for (double x = 0; x < w; x += 18) p.drawLine(QPointF(x, 0), QPointF(x, h));
            for (double y = 0; y < h; y += 18) p.drawLine(QPointF(0, y), QPointF(w, y));
            break;
        }
        case ArtPattern::bars: {
            p.setPen(Qt::NoPen);
            p.setBrush(atOpacity(Qt::white, 0.18 * a));
            for (const QRectF &bar : StationArtPainter::barRects(size, phase)) {
                p.drawRoundedRect(bar, bar.width() / 2, bar.width() / 2);
            }
            break;
        }
        case ArtPattern::burst: {
            p.setPen(line);
            const QPointF centre = StationArtPainter::patternCentre(size);
            for (const QPointF &end : StationArtPainter::burstEnds(size, phase)) p.drawLine(centre, end);
            break;
        }
    }
}

// Independent of the intensity.
void paintShade(QPainter &p, const QSizeF &size) {
    // Runs from the bottom left, where it is darkest, to the top right, where it is almost clear.
    QLinearGradient shade(QPointF(0, size.height()), QPointF(size.width(), 0));
    shade.setColorAt(0, atOpacity(rgb(0xFF0F0F23), 0.8));
    shade.setColorAt(1, atOpacity(rgb(0xFF0F0F23), 0.05));
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(QPointF(0, 0), size), shade);
}

// A transparent picture of `pixels` at `dpr` with one layer painted into it.
template <class Paint>
QImage layerPicture(QSize pixels, qreal dpr, Paint &&paint) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the layer paints in the same logical coordinates as on screen: 100 x 50
    // at 1.5 fills 150 x 75 pixels.
    image.setDevicePixelRatio(dpr);
    // A new QImage has undefined contents, so it is cleared before anything is blended into it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    paint(p);
    return image;
}

}  // namespace

void StationArtPainter::paint(QPainter &p, const QSizeF &size) const {
    const double a = std::clamp(_intensity, 0.0, 1.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    paintBackground(p, _art, size, a);
    paintPattern(p, _art.pattern, size, _phase, a);
    paintShade(p, size);
    p.restore();
}

void StationArtLayers::paint(QPainter &p, const StationArtPainter &art, const QSizeF &size, qreal dpr) {
    const double a = std::clamp(art.intensity(), 0.0, 1.0);
    const QSize pixels = (size * dpr).toSize();
    if (pixels.isEmpty()) return;
    // The phase is left out of this comparison, so a moving pattern alone reuses both pictures.
    // The intensity is compared after clamping: 1.2 following 1.0 rebuilds nothing.
    if (!(_art == art.art()) || _intensity != a || _pixels != pixels || _dpr != dpr) {
        _art = art.art();
        _intensity = a;
        _pixels = pixels;
        _dpr = dpr;
        _background = layerPicture(pixels, dpr, [&](QPainter &q) { paintBackground(q, _art, size, a); });
        // The shade depends on neither the station nor the intensity, so a fade or a change of
        // station redraws only the background.
        if (_shade.size() != pixels || _shade.devicePixelRatio() != dpr)
            _shade = layerPicture(pixels, dpr, [&](QPainter &q) { paintShade(q, size); });
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawImage(QPointF(0, 0), _background);
    // Drawn between the two pictures because the shade has to darken the pattern as well, which is
    // also why they cannot be merged into one.
    paintPattern(p, _art.pattern, size, art.phase(), a);
    p.drawImage(QPointF(0, 0), _shade);
    p.restore();
}

}  // namespace tamsel
