/*
 * Does the arithmetic of the weather maps: it projects positions into a frame, draws the dot
 * background, decides what a tap or a move in a direction selects, places tooltips and picks
 * temperature colours. A MapVariant carries the measures of one map, so the same functions serve
 * Germany and a single state. latLonToXY and xyToLatLon undo each other only with the same box,
 * width and height; dots, cities and taps line up because they share them.
 */
#include "weather/map_geometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tamsel {

MapVariant germanyVariant() {
    MapVariant v;
    v.box = kGermanyBox;
    v.aspect = 0.74;
    v.inset = 24;
    v.firstDot = 4;
    v.dotStep = 8;
    v.dotRadius = 1.4;
    v.dotAlpha = 0.16;
    v.hitRadius = 28;
    v.ring = &germanyOutline();
    v.opensStates = true;
    return v;
}

// ring points into state, so the variant must not outlive it; the records of bundeslaender() last
// as long as the process.
MapVariant stateVariant(const BundeslandInfo &state) {
    MapVariant v;
    v.box = state.box();
    const double midLat = (state.maxLat + state.minLat) / 2 * std::numbers::pi / 180;
    // A degree of longitude is shorter than one of latitude by the cosine of the latitude. A box 3
    // degrees wide and 2 high around 52 degrees north gives 3 * 0.616 / 2 = 0.92.
    v.aspect = (state.maxLon - state.minLon) * std::cos(midLat) / (state.maxLat - state.minLat);
    v.inset = 20;
    v.firstDot = 3.5;
    v.dotStep = 7;
    v.dotRadius = 1.3;
    v.dotAlpha = 0.18;
    v.hitRadius = 30;
    v.ring = &state.outline;
    v.opensStates = false;
    return v;
}

// The largest frame of this width-to-height ratio that fits. For 0.74 in 400 by 500, full width
// needs a height of 540.5, so the height becomes 500 and the width 370.
QSizeF frameSize(double aspect, double availableWidth, double availableHeight) {
    double width = availableWidth;
    double height = availableWidth / aspect;
    if (height > availableHeight) {
        height = availableHeight;
        width = aspect * availableHeight;
    }
    return {width, height};
}

// Left and top edges belong to the area, right and bottom do not: with inset 24 and width 300, x =
// 24 is inside and x = 324 is outside.
bool inDrawingArea(const QPointF &p, double inset, const QSizeF &area) {
    return inset <= p.x() && p.x() < inset + area.width() && inset <= p.y() && p.y() < inset + area.height();
}

// y grows downwards, so maxLat maps to 0. In kGermanyBox at 300 by 400, Berlin (52.52, 13.41)
// lands near (246.6, 130.4).
QPointF latLonToXY(const GeoBox &box, double lat, double lon, double w, double h) {
    return {(lon - box.minLon) / (box.maxLon - box.minLon) * w, (box.maxLat - lat) / (box.maxLat - box.minLat) * h};
}

GeoPoint xyToLatLon(const GeoBox &box, const QPointF &point, double w, double h) {
    return {box.maxLat - point.y() / h * (box.maxLat - box.minLat),
            box.minLon + point.x() / w * (box.maxLon - box.minLon)};
}

// Counts the edges crossed on the way from the point towards greater longitude; an odd count means
// inside.
bool pointInPolygon(const std::vector<GeoPoint> &ring, double lat, double lon) {
    bool inside = false;
    const std::size_t n = ring.size();
    if (n == 0) return false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const bool a = ring[i].lat > lat;
        const bool b = ring[j].lat > lat;
        // An edge with both ends on the same side is skipped. That covers horizontal edges and the
        // zero-length edge of the repeated closing point, so the division below has no zero
        // divisor.
        if (a != b) {
            const double crossing =
                (ring[j].lon - ring[i].lon) * (lat - ring[i].lat) / (ring[j].lat - ring[i].lat) + ring[i].lon;
            if (lon < crossing) inside = !inside;
        }
    }
    return inside;
}

std::vector<QPointF> dotPositions(const MapVariant &variant, double w, double h) {
    std::vector<QPointF> dots;
    if (!variant.ring) return dots;
    // dotStep must be above 0 for the loops to end. First dot 4, step 8 and width 300 give columns
    // 4, 12 and on to 292.
    for (double x = variant.firstDot; x < w; x += variant.dotStep) {
        for (double y = variant.firstDot; y < h; y += variant.dotStep) {
            const GeoPoint geo = xyToLatLon(variant.box, {x, y}, w, h);
            if (pointInPolygon(*variant.ring, geo.lat, geo.lon)) dots.emplace_back(x, y);
        }
    }
    return dots;
}

QImage renderDotPattern(const MapVariant &variant, const QSizeF &area, qreal devicePixelRatio) {
    // Rounded up, so 100.3 at ratio 1.5 gets 151 pixels, and at least 1, since a QImage without
    // size cannot be painted on.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(area.width() * devicePixelRatio))),
                       std::max(1, static_cast<int>(std::ceil(area.height() * devicePixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in logical units, so dot positions and radii need no scaling.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor colour(Qt::white);
    colour.setAlphaF(static_cast<float>(variant.dotAlpha));
    p.setBrush(colour);
    for (const QPointF &dot : dotPositions(variant, area.width(), area.height())) {
        p.drawEllipse(dot, variant.dotRadius, variant.dotRadius);
    }
    return image;
}

// Rings may overlap: a point in Berlin is also inside Brandenburg's ring. The smaller bounding box
// wins, so Berlin is found; -1 means no state.
int stateAt(double lat, double lon) {
    const auto &states = bundeslaender();
    int found = -1;
    double foundArea = 0;
    for (int i = 0; i < static_cast<int>(states.size()); ++i) {
        const BundeslandInfo &state = states[static_cast<std::size_t>(i)];
        if (!pointInPolygon(state.outline, lat, lon)) continue;
        const double area = (state.maxLat - state.minLat) * (state.maxLon - state.minLon);
        if (found < 0 || area < foundArea) {
            found = i;
            foundArea = area;
        }
    }
    return found;
}

double cityHitRadius(const MapVariant &variant, int state, double w, double h) {
    const auto &states = bundeslaender();
    if (!variant.opensStates || state < 0 || state >= static_cast<int>(states.size())) return variant.hitRadius;
    const std::vector<GeoPoint> &ring = states[static_cast<std::size_t>(state)].outline;
    if (ring.empty()) return variant.hitRadius;
    auto [minLat, maxLat] = std::minmax_element(ring.begin(), ring.end(),
                                                [](const GeoPoint &a, const GeoPoint &b) { return a.lat < b.lat; });
    auto [minLon, maxLon] = std::minmax_element(ring.begin(), ring.end(),
                                                [](const GeoPoint &a, const GeoPoint &b) { return a.lon < b.lon; });
    const QPointF topLeft = latLonToXY(variant.box, maxLat->lat, minLon->lon, w, h);
    const QPointF bottomRight = latLonToXY(variant.box, minLat->lat, maxLon->lon, w, h);
    const double side = std::min(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y());
    // A quarter of the state's shorter side leaves room in small states for a tap that opens the
    // state: 40 pixels give 10, while 200 would give 50 and is capped at 28.
    return std::min(variant.hitRadius, side / 4);
}

TapResult tapTarget(const MapVariant &variant, const std::vector<CityWeather> &cities, const QPointF &point, double w,
                    double h) {
    const GeoPoint geo = xyToLatLon(variant.box, point, w, h);
    const int state = variant.opensStates ? stateAt(geo.lat, geo.lon) : -1;
    // Starts as the hit radius and shrinks to the nearest distance so far. A tap exactly on the
    // radius misses, and of two equally near cities the first stays.
    double best = cityHitRadius(variant, state, w, h);
    int nearest = -1;
    for (int i = 0; i < static_cast<int>(cities.size()); ++i) {
        const CityWeather &city = cities[static_cast<std::size_t>(i)];
        if (!city.temp) continue;
        const QPointF at = latLonToXY(variant.box, city.lat, city.lon, w, h);
        const double d = std::hypot(at.x() - point.x(), at.y() - point.y());
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    // A city in reach takes precedence over the state beneath it.
    if (nearest >= 0) return {TapResult::selectCity, nearest};
    if (state >= 0) return {TapResult::openState, state};
    return {};
}

// Without a valid from, direction is ignored and the city nearest the middle wins. Otherwise
// direction must have length 1, because the dot product is compared with distances.
std::optional<int> cityInDirection(const MapVariant &variant, const std::vector<CityWeather> &cities, int from,
                                   const QPointF &direction, double w, double h) {
    const bool hasFrom = from >= 0 && from < static_cast<int>(cities.size());
    const QPointF origin = hasFrom ? latLonToXY(variant.box, cities[static_cast<std::size_t>(from)].lat,
                                                cities[static_cast<std::size_t>(from)].lon, w, h)
                                   : QPointF(w / 2, h / 2);
    std::optional<int> best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(cities.size()); ++i) {
        const CityWeather &city = cities[static_cast<std::size_t>(i)];
        if (!city.temp || (hasFrom && i == from)) continue;
        const QPointF d = latLonToXY(variant.box, city.lat, city.lon, w, h) - origin;
        const double distance = std::hypot(d.x(), d.y());
        double score = distance;
        if (hasFrom) {
            const double along = d.x() * direction.x() + d.y() * direction.y();
            // Within 60 degrees of the direction; straight ahead beats off to the side.
            if (along <= 0 || along < distance * 0.5) continue;
            // The sideways offset counts double. Heading right, a city at (30, 10) scores 30 + 20
            // = 50 and loses to one at (45, 0) with 45, although it is nearer.
            const double across = std::abs(d.x() * direction.y() - d.y() * direction.x());
            score = along + 2 * across;
        }
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

QPointF germanyTooltipPosition(const QPointF &framePoint, double w) {
    double top = framePoint.y() - 10 - 130;
    // Flips below the point when there is no room above: y = 150 gives 10, so top becomes 168.
    if (top < 24) top = framePoint.y() + 10 + 8;
    double left = framePoint.x() - 80;
    if (left < 24) left = 24;
    if (left + 160 > w + 48) left = w + 48 - 160 - 24;
    return {left, top};
}

QPointF stateTooltipPosition(const QPointF &framePoint, double w) {
    double top = framePoint.y() - 10 - 44;
    if (top < 20) top = framePoint.y() + 10 + 8;
    // The inner max keeps the upper bound from falling below 20 when w is under 150, as std::clamp
    // requires ordered bounds.
    const double left = std::clamp(framePoint.x() - 75, 20.0, std::max(20.0, w + 20 - 150));
    return {left, top};
}

QPointF keepCardInside(const QPointF &corner, const QSizeF &card, const QPointF &dot, const QRectF &bounds,
                       double gap) {
    double top = corner.y();
    if (top + card.height() > bounds.bottom()) {
        const double above = dot.y() - gap - card.height();
        // Above the dot if the card fits there, else resting on the bottom edge, where it may
        // cover the dot.
        top = above >= bounds.top() ? above : bounds.bottom() - card.height();
    }
    // A card larger than the bounds is pinned to their top and left and runs over the other edges.
    top = std::clamp(top, bounds.top(), std::max(bounds.top(), bounds.bottom() - card.height()));
    const double left = std::clamp(corner.x(), bounds.left(), std::max(bounds.left(), bounds.right() - card.width()));
    return {left, top};
}

namespace {

// The integer of a text as "0x..." hexadecimal or decimal, with an optional sign; none when it is
// no such number or does not fit 64 bits.
std::optional<std::int64_t> parseInteger(QString text) {
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty()) return std::nullopt;
    for (QChar c : text) {
        // isDigit also accepts digits of other scripts, hence the ASCII limit. Checking each
        // character also rejects a second sign or prefix, as in "+-5".
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hex = base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!digit && !hex) return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok) return std::nullopt;
    // Hexadecimal may use all 64 bits (as two's complement); decimal stays within the signed range.
    if (base == 10 && magnitude > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    // Negated in unsigned arithmetic: -0x8000000000000000 has no positive counterpart.
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

}  // namespace

QRgb tempColor(std::optional<int> temp, const std::optional<QString> &colorText) {
    if (colorText && !colorText->isEmpty()) {
        QString text = *colorText;
        const auto hash = text.indexOf(u'#');
        // "#22D3EE" becomes "0xFF22D3EE", fully opaque. A text that yields no number falls through
        // to the temperature scale.
        if (hash >= 0) text.replace(hash, 1, QStringLiteral("0xFF"));
        if (const auto value = parseInteger(text))
            return static_cast<QRgb>(static_cast<std::uint64_t>(*value) & 0xFFFFFFFFu);
    }
    if (!temp) return 0xFF9E9E9E;
    const int t = *temp;
    // The bounds are inclusive and the first match wins, so they must stay ascending: 5 matches
    // here at the third step, 6 at the fourth.
    if (t <= -5) return 0xFF3B82F6;
    if (t <= 0) return 0xFF60A5FA;
    if (t <= 5) return 0xFF38BDF8;
    if (t <= 10) return 0xFF22D3EE;
    if (t <= 15) return 0xFF34D399;
    if (t <= 20) return 0xFFA3E635;
    if (t <= 25) return 0xFFFACC15;
    if (t <= 30) return 0xFFF97316;
    return 0xFFEF4444;
}

QString temperatureText(int temp) { return QString::number(temp) + QStringLiteral("°C"); }

}  // namespace tamsel
