/*
 * Paints the tuner's dial, static noise and station card, and turns elapsed time into the phases
 * behind the glow and the noise. Each picture follows from its arguments; the one thing kept
 * between calls is DialPicture's image, with the key it was made for. When the key no longer
 * matches, paintDial redraws that image from dialTicks and the scene's stations, and the image is
 * then copied to the caller's painter. paintStatic draws the bars and scan line that staticPicture
 * computes. paintDial, paintStatic and paintStationCard restore the painter they are given, while
 * the text helpers leave their font and pen set on it.
 */
#include "tuner/tuner_paint.h"

#include "ui/controls/painting.h"
#include "ui/effects.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tamsel {

namespace c = tunerColours;

double glowPhase(std::chrono::milliseconds sinceStart) {
    // A negative time counts as 0, because % keeps the sign and would give a negative phase.
    const auto ms = std::max<std::int64_t>(0, sinceStart.count()) % 3200;
    const double x = ms / 1600.0;
    // At 2400 ms x is 1.5 and the phase is back down to 0.5; both ends of the cycle are 0, so it
    // repeats without a jump.
    return x <= 1 ? x : 2 - x;
}

double noisePhase(std::chrono::milliseconds sinceStart) {
    // 1350 ms gives 450 / 900 = 0.5. The largest result is 899 / 900, so 1 itself is not reached.
    return (std::max<std::int64_t>(0, sinceStart.count()) % 900) / 900.0;
}

QString mhzText(double mhz) { return QString::number(mhz, 'f', 1) + QStringLiteral(" MHz"); }

// ---- helpers ------------------------------------------------------------------------------------

double drawTextAt(QPainter &p, const QFont &font, const QColor &colour, const QString &text, double x, double top) {
    const QFontMetricsF m(font);
    p.setFont(font);
    p.setPen(colour);
    // drawText places the baseline at the given point, so the ascent is added to bring the top of
    // the line to top.
    p.drawText(QPointF(x, top + m.ascent()), text);
    return m.horizontalAdvance(text);
}

void drawElidedAt(QPainter &p, const QFont &font, const QColor &colour, const QString &text, double x, double top,
                  double width) {
    const QFontMetricsF m(font);
    // The width left over by a caller can be negative on a narrow card; it then counts as 0.
    drawTextAt(p, font, colour, m.elidedText(text, Qt::ElideRight, std::max(0.0, width)), x, top);
}

namespace {

// Left edge at x − width / 2, top at top.
void centredText(QPainter &p, const QFont &font, const QColor &colour, const QString &text, double x, double top) {
    const QFontMetricsF m(font);
    drawTextAt(p, font, colour, text, x - m.horizontalAdvance(text) / 2, top);
}

// SplitMix64: a small uniform generator; any seeded uniform source would do.
class NoiseRandom {
public:
    explicit NoiseRandom(std::uint64_t seed) : _state(seed) {}
    // Advances the state on each call, so the order of calls decides which value goes where. The
    // top 53 bits fill a double's precision exactly, and scaling by 2^-53 keeps the result below
    // 1.
    double next() {
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;  // [0, 1)
    }

private:
    std::uint64_t _state;
};

// A missing list and an unknown id both give null, so callers need a fallback. The result points
// into the caller's vector and lasts only as long as that does.
const TunerStation *stationWithId(const std::vector<TunerStation> *stations, const QString &id) {
    if (!stations) return nullptr;
    for (const TunerStation &s : *stations)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace

// ---- the dial -----------------------------------------------------------------------------------

std::vector<DialTick> dialTicks(double freq, double width, double pxPerMhz) {
    std::vector<DialTick> ticks;
    const double centre = width / 2;
    // Counts in whole tenths so that the % tests below are exact, which repeated adding of 0.1
    // would not be. At 96.5 the range is 925 to 1005, or 81 ticks; at 96.53 it widens to 925 to
    // 1006.
    const int first = static_cast<int>(std::floor((freq - 3.5 - 0.5) * 10));
    const int last = static_cast<int>(std::ceil((freq + 3.5 + 0.5) * 10));
    for (int i = first; i <= last; ++i) {
        const double d = i / 10.0;
        // Both ends of the scale are kept. At 87.5 the range starts at 835, and the 40 ticks
        // before 875 are dropped here.
        if (d < TunerModel::kScaleMin || d > TunerModel::kScaleMax) continue;
        DialTick t{i, (d - freq) * pxPerMhz + centre, 9, 0.28, 1.0, false};
        if (i % 10 == 0) {
            t.length = 26;
            t.opacity = 0.85;
            t.strokeWidth = 1.8;
            t.whole = true;
        } else if (i % 5 == 0) {
            t.length = 16;
            t.opacity = 0.5;
        }
        ticks.push_back(t);
    }
    return ticks;
}

// The opacity of the glow's amber at the centre at a glow factor of 1.
constexpr double kGlowOpacity = 0.16;

void paintDial(QPainter &p, double width, const DialScene &scene) {
    const double w = width;
    const double h = kDialHeight;
    const double centre = w / 2;
    const double f = scene.freq;
    const double k = scene.pxPerMhz;
    const auto xOf = [&](double mhz) { return (mhz - f) * k + centre; };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(w / 2, h / 2), 0.9 * std::min(w, h));
    glow.setColorAt(0, withOpacity(c::amber, kGlowOpacity * scene.glow));
    // Beyond its radius the gradient continues with this transparent last stop, so the rest of the
    // dial stays plain night brown.
    glow.setColorAt(1, withOpacity(c::nightBrown, 0));
    paintInRowBands(p, QRectF(0, 0, w, h), [&] {
        // The opaque fill has to come first: the image DialPicture hands in starts with
        // uninitialised pixels.
        p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(c::nightBrown));
        p.fillRect(QRectF(0, 0, w, h), glow);
    });

    const QFont numberFont = textFont(10, 600);
    for (const DialTick &t : dialTicks(f, w, k)) {
        p.setPen(QPen(withOpacity(c::paleAmber, t.opacity), t.strokeWidth));
        p.drawLine(QPointF(t.x, 34), QPointF(t.x, 34 + t.length));
        // Whole ticks are multiples of 10, so the integer division is exact: 960 gives "96".
        if (t.whole)
            centredText(p, numberFont, withOpacity(c::paleAmber, 0.55), QString::number(t.tenth / 10), t.x, 66);
    }

    if (scene.frequencies) {
        const QFont nameFont = textFont(9, 800, 1.2);
        for (const TunerFrequency &freq : *scene.frequencies) {
            const double x = xOf(freq.mhz);
            // The margin keeps a station whose marker is just off the dial, since its centred name
            // can still reach into view.
            if (x < -60 || x > w + 60) continue;
            const TunerStation *s = stationWithId(scene.stations, freq.id);
            const bool live = s && s->isLive();
            // live is true only when s was found, so the accent is not read through a null
            // pointer.
            const QColor colour = live ? s->accent : QColor(Qt::white);
            QColor fill = colour;
            fill.setAlphaF(0.95f);
            QPainterPath triangle;
            triangle.moveTo(x, 30);
            triangle.lineTo(x - 5, 20);
            triangle.lineTo(x + 5, 20);
            triangle.closeSubpath();
            p.fillPath(triangle, fill);
            QColor label = colour;
            label.setAlphaF(live ? 0.95f : 0.45f);
            // A frequency whose id is not among the scene's stations is labelled with the id
            // instead of a name.
            centredText(p, nameFont, label, s ? s->name.toUpper() : freq.id.toUpper(), x, 2);
        }
    }

    const double ghostX = xOf(TunerModel::kGhostMhz);
    if (ghostX > -20 && ghostX < w + 20) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c::pink, 0.75));
        p.drawEllipse(QPointF(ghostX, 25), 2.6, 2.6);
    }

    QPen needle(QColor::fromRgba(c::needleRed), 2.4);
    needle.setCapStyle(Qt::RoundCap);
    p.setPen(needle);
    // The needle stays at the centre while the scale moves under it. It is drawn after the markers
    // and the ghost so that it lies on top of them.
    p.drawLine(QPointF(centre, 14), QPointF(centre, 78));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c::needleRed));
    p.drawEllipse(QPointF(centre, 78), 4.5, 4.5);
    p.setBrush(withOpacity(c::needleRed, 0.18));
    p.drawEllipse(QPointF(centre, 78), 11, 11);

    centredText(p, textFont(20, 900, 1.5), withOpacity(c::paleAmber, 0.95), mhzText(f), centre, 92);

    p.setPen(QPen(withOpacity(c::paleAmber, 0.25), 1.0));
    p.drawLine(QPointF(0, 33), QPointF(w, 33));
    p.restore();
}

// A glow factor of 0.75 gives 30.6, so step 31, and 1 gives 40.8, so step 41. One full glow cycle
// therefore remakes a resting dial at most 20 times.
int dialGlowStep(double glow) { return static_cast<int>(std::lround(kGlowOpacity * glow * 255)); }

void DialPicture::paint(QPainter &p, double width, const DialScene &scene, int overKey,
                        const std::function<void(QPainter &)> &over) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(width, kDialHeight) * dpr).toSize();
    if (pixels.isEmpty()) return;
    // The lists are copied into the key, so a change of their contents is noticed even behind the
    // same pointer. A null list compares equal to an empty one.
    Key key{dialGlowStep(scene.glow),
            scene.freq,
            scene.pxPerMhz,
            scene.frequencies ? *scene.frequencies : TunerFrequencies{},
            scene.stations ? *scene.stations : std::vector<TunerStation>{},
            overKey,
            pixels,
            dpr};
    if (!_key || !(*_key == key)) {
        // The glow at its step's opacity exactly; opaque, so the picture is copied, not blended.
        DialScene stepped = scene;
        // Step 31 becomes 31 / 255 / 0.16, about 0.76, so the picture depends on the key and not
        // on which glow within the step came first.
        stepped.glow = key.glowStep / 255.0 / kGlowOpacity;
        _picture = QImage(pixels, QImage::Format_RGB32);
        _picture.setDevicePixelRatio(dpr);
        QPainter picture(&_picture);
        paintDial(picture, width, stepped);
        // The function itself is not part of the key: overKey must change whenever over would draw
        // something else, or the old picture stays.
        if (over) over(picture);
        _key = std::move(key);
    }
    p.drawImage(QPointF(0, 0), _picture);
}

// ---- static noise -------------------------------------------------------------------------------

StaticPicture staticPicture(double t, QSizeF size) {
    StaticPicture out;
    const double wn = size.width();
    const double hn = size.height();
    // Phase 0.5 gives seed 500. The cast goes through a signed integer because converting a
    // negative double straight to an unsigned type is undefined.
    NoiseRandom random(static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(1000 * t))));
    out.bars.reserve(90);
    for (int i = 0; i < 90; ++i) {
        // Two draws per bar, height before opacity; another order or an extra draw would change
        // the picture of every seed.
        const double r1 = random.next();
        const double r2 = random.next();
        const double height = r1 * hn * 0.75;
        // Each bar fills 85 % of its slot and is centred vertically: on a height of 200, r1 = 0.5
        // gives a bar 75 high from 62.5.
        out.bars.push_back({QRectF(i * wn / 90, (hn - height) / 2, 0.85 * wn / 90, height), 0.03 + 0.07 * r2});
    }
    const double scan = 1.7 * t;
    // Only the fraction of scan counts: t = 0.5 puts the line at 0.85 of the height, and t = 0.6
    // gives 1.02, so it is back near the top at 0.02.
    out.scanLine = QRectF(0, hn * (scan - std::floor(scan)), wn, 1.6);
    return out;
}

void paintStatic(QPainter &p, const QRectF &area, double t) {
    const StaticPicture picture = staticPicture(t, area.size());
    // 90 small rectangles a frame: plain filling is enough for bars this soft. The tallest bars
    // reach 140 rows on the signal window: painted in bands so they stay on this thread.
    // The scan line may run a row past the area's bottom, as it always has.
    paintInRowBands(p, area.united(picture.scanLine.translated(area.topLeft())), [&] {
        p.save();
        // The bars are laid out from (0, 0). Saving and restoring inside the callback keeps the
        // offset from adding up if it runs more than once.
        p.translate(area.topLeft());
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        for (const StaticBar &bar : picture.bars) p.fillRect(bar.rect, withOpacity(palette::white, bar.opacity));
        p.fillRect(picture.scanLine, withOpacity(palette::white, 0.1));
        p.restore();
    });
}

// ---- the station card ---------------------------------------------------------------------------

QString stationCardState(const TunerStation &station) {
    // Depends on a status being present, not on availability: a station under maintenance that has
    // a status still reads "EINGERASTET".
    return station.isLive() ? QStringLiteral("EINGERASTET") : station.statusLabel.toUpper();
}

QString listenerLine(std::int64_t listeners) {
    return QString::number(listeners) + QStringLiteral(" Hörer gerade live");
}

void paintStationCard(QPainter &p, const QRectF &area, const TunerStation &station, double mhz) {
    const QRectF r = area.adjusted(18, 18, -18, -18);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The state row: badge, state text (all the free width), frequency.
    const QRgb badge = station.isLive() ? c::lockGreen : c::orange;
    const QFont stateFont = textFont(10, 800, 3);
    const QFont freqFont = textFont(12, 700);
    const QString freq = mhzText(mhz);
    // The tallest of badge, state text and frequency sets the row height, and each is centred in
    // it.
    const double rowHeight = std::max({9.0, QFontMetricsF(stateFont).height(), QFontMetricsF(freqFont).height()});
    const double freqWidth = QFontMetricsF(freqFont).horizontalAdvance(freq);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(badge));
    p.drawEllipse(QRectF(r.left(), r.top() + (rowHeight - 9) / 2, 9, 9));
    const double stateLeft = r.left() + 9 + 8;
    drawElidedAt(p, stateFont, withOpacity(badge, 0.9), stationCardState(station), stateLeft,
                 r.top() + (rowHeight - QFontMetricsF(stateFont).height()) / 2, r.right() - freqWidth - 8 - stateLeft);
    drawTextAt(p, freqFont, QColor::fromRgba(c::amber), freq, r.right() - freqWidth,
               r.top() + (rowHeight - QFontMetricsF(freqFont).height()) / 2);
    double y = r.top() + rowHeight + 12;

    // The name: one line 30 high, scaled down to fit the width, never up.
    const QFont nameFont = textFont(30, 900, 2);
    const QFontMetricsF nameMetrics(nameFont);
    const QString name = station.name.toUpper();
    const double natural = nameMetrics.horizontalAdvance(name);
    // A name 400 wide on a card 300 wide is scaled by 0.75. The test for natural > 0 prevents a
    // division by zero for an empty name when the inset leaves a negative width.
    const double scale = natural > r.width() && natural > 0 ? r.width() / natural : 1.0;
    {
        // Line height 1.0: the 30-pixel line shares ascent and descent in the font's proportions.
        const double baseline = 30 * nameMetrics.ascent() / (nameMetrics.ascent() + nameMetrics.descent());
        p.save();
        // Moving before scaling keeps the left edge and the top of the line in place, whatever the
        // scale.
        p.translate(r.left(), y);
        p.scale(scale, scale);
        p.setFont(nameFont);
        p.setPen(Qt::white);
        p.drawText(QPointF(0, baseline), name);
        p.restore();
    }
    // The line takes only its scaled height, so the genre moves up under a shrunken name: at 0.75
    // the step is 26.5.
    y += 30 * scale + 4;

    drawElidedAt(p, textFont(12), withOpacity(palette::white, 0.5), station.genre, r.left(), y, r.width());

    // From the bottom up: the listener line of a live station, then what plays.
    double bottom = r.bottom();
    if (station.listeners) {
        const QFont font = textFont(11);
        const double h = std::max(13.0, QFontMetricsF(font).height());
        drawIcon(p, QRectF(r.left(), bottom - h, 13, h), tunerIcons::headphones, 13, withOpacity(palette::white, 0.4));
        drawElidedAt(p, font, withOpacity(palette::white, 0.45), listenerLine(*station.listeners), r.left() + 13 + 6,
                     bottom - h + (h - QFontMetricsF(font).height()) / 2, r.width() - 19);
        // Moves the bottom edge up for the next line; without listeners, what plays sits at the
        // very bottom.
        bottom -= h + 8;
    }
    if (station.nowPlaying) {
        const QFont font = textFont(12);
        const double h = std::max(14.0, QFontMetricsF(font).height());
        drawIcon(p, QRectF(r.left(), bottom - h, 14, h), tunerIcons::musicNote, 14, QColor::fromRgba(c::amber));
        drawElidedAt(p, font, withOpacity(palette::white, 0.75), *station.nowPlaying, r.left() + 14 + 6,
                     bottom - h + (h - QFontMetricsF(font).height()) / 2, r.width() - 20);
    }
    p.restore();
}

}  // namespace tamsel
