/*
 * Draws the weather map, its tooltip, the detail card and the legend, and turns taps and arrow
 * keys into selections. The map view paints the dots itself and lays invisible tappable children
 * over them, which carry the taps and the accessible names. Input does not change the view
 * directly: it goes into the model, whose signals lead back to rebuilding or moving the children
 * and repainting. Painted dots, children and tooltip take their positions from the same
 * projection, so they stay aligned at every size. The card and the legend compute their height
 * from the same figures that their painting uses.
 */
#include "weather/weather_widgets.h"

#include "ui/accessibility.h"
#include "ui/controls/painting.h"
#include "ui/controls/tappable.h"
#include "ui/keyboard.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tamsel {

namespace {

constexpr QRgb kFrameFill = 0xFF12122B;
constexpr QRgb kTooltipFill = palette::deepNight;
constexpr char16_t kWaterDrop = 0xE798;
constexpr char16_t kAir = 0xEFD8;

QColor cityColour(const CityWeather &city) { return QColor::fromRgba(tempColor(city.temp, city.color)); }

QString temperatureOrDash(const CityWeather &city) {
    return city.temp ? QString::number(*city.temp) : QStringLiteral("–");
}

// Radius of a city's dot on each map.
qreal dotRadius(WeatherMapView::Kind kind, bool selected) {
    if (kind == WeatherMapView::Kind::germany) return selected ? 7 : 5;
    return selected ? 8 : 6;
}

// A city's dot: paints nothing itself (the map draws the dots beneath), takes the taps on the dot,
// and tells assistive technology the city and its temperature. Its object name is the city's
// name alone, the invisible label of the dot.
class CityDot : public Tappable {
public:
    using Tappable::Tappable;

protected:
    // Only the circle inside the widget's square takes a tap; a point in a corner is farther from
    // the centre than half the width and misses.
    bool hitTest(const QPointF &pos) const override {
        const QPointF c = QRectF(rect()).center();
        return std::hypot(pos.x() - c.x(), pos.y() - c.y()) <= width() / 2.0;
    }
};

// The tooltip of the selected city, in the map's style: a card with name, temperature and values on
// the Germany map, one line on a state's map. The widget is the card plus room for its shadow.
class CityTooltip : public Tappable {
public:
    static constexpr qreal kShadowRoom = 16;

    CityTooltip(WeatherMapView::Kind kind, QWidget *parent) : Tappable(parent), _kind(kind) {
        // The focus stays on the map when the tooltip is clicked, so the arrow keys go on working.
        setFocusPolicy(Qt::NoFocus);
    }

    void setCity(const CityWeather &city) {
        _city = city;
        // Room for the shadow goes on both sides: a state map's card of 150 x 29 makes a widget of
        // 182 x 61. Rounding up keeps a fractional size from cutting the edge.
        resize(static_cast<int>(std::ceil(cardSize().width() + 2 * kShadowRoom)),
               static_cast<int>(std::ceil(cardSize().height() + 2 * kShadowRoom)));
        updateAccessibleName(this, cityAccessibleName(city) + QStringLiteral(", Details schließen"));
        update();
    }
    // Places the card's top-left corner at pos (parent coordinates).
    void placeCard(const QPointF &pos) {
        // The widget starts kShadowRoom before the card on both axes, so a card meant for (100,
        // 50) puts the widget at (84, 34).
        move(static_cast<int>(std::round(pos.x() - kShadowRoom)), static_cast<int>(std::round(pos.y() - kShadowRoom)));
    }

    // The Germany card's height adds up the same steps that paintGermanyContent walks down, so a
    // change there has to be made here too. Name and temperature alone give 62 + 12 = 74; a
    // description adds 18, and three value rows add 8 + 6 + 54 + 6 = 74, together 166.
    QSizeF cardSize() const {
        if (_kind == WeatherMapView::Kind::state) return {150, 6 + 17 + 6};
        qreal h = 12 + 16 + 6 + 28;
        if (hasDescription()) h += 4 + 14;
        const int rows = valueRows().size();
        if (rows > 0) h += 8 + 6 + rows * 18 + 6;
        return {160, h + 12};
    }

protected:
    // The shadow's margin belongs to the widget but not to the card, so a tap there does not close
    // the tooltip.
    bool hitTest(const QPointF &pos) const override { return card().contains(pos); }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = card();
        const QColor colour = cityColour(_city);
        const bool germany = _kind == WeatherMapView::Kind::germany;
        const qreal radius = germany ? 12 : 10;
        // Painted first, so that the card covers the middle of the shadow, and 4 px lower, so that
        // more of it shows beneath the card than above.
        paintBoxGlow(p, box.translated(0, 4), radius, withOpacity(palette::black, 0.5), germany ? 16 : 12, 0);
        p.setPen(QPen(withOpacity(colour.rgba(), germany ? 0.3 : 0.4), 1));
        p.setBrush(withOpacity(kTooltipFill, 0.95));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        if (germany) {
            paintGermanyContent(p, box, colour);
        } else {
            paintStateContent(p, box, colour);
        }
    }

private:
    QRectF card() const { return {QPointF(kShadowRoom, kShadowRoom), cardSize()}; }
    bool hasDescription() const { return _city.description && !_city.description->isEmpty(); }
    // Both cardSize and the painting count these rows, which keeps the height right. The tests ask
    // whether a value is present, so a humidity or wind of 0 still gets its row.
    QList<QPair<QString, QString>> valueRows() const {
        QList<QPair<QString, QString>> rows;
        if (_city.feelsLike) rows.append({QStringLiteral("Gefühlt"), temperatureText(*_city.feelsLike)});
        if (_city.humidity) rows.append({QStringLiteral("Feuchte"), QString::number(*_city.humidity) + u'%'});
        if (_city.wind) rows.append({QStringLiteral("Wind"), QString::number(*_city.wind) + QStringLiteral(" km/h")});
        return rows;
    }

    void paintGermanyContent(QPainter &p, const QRectF &box, const QColor &colour) {
        const QRectF inner = box.adjusted(12, 12, -12, -12);
        qreal y = inner.top();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(inner.left() + 4, y + 8), 4, 4);
        drawElidedText(p, QRectF(inner.left() + 16, y, inner.width() - 16, 16), textFont(13, 700), Qt::white,
                       _city.name);
        y += 16 + 6;
        const QFont number = textFont(28, 900);
        const QFont unit = textFont(14, 400);
        const QString temp = temperatureOrDash(_city);
        const QFontMetricsF numberMetrics(number);
        // Centres the font's line in the 28 px kept for it, whatever the font's own height is.
        // With an ascent of 27 and a height of 34 the baseline lies at y + 27 - 3 = y + 24.
        const qreal baseline = y + numberMetrics.ascent() - (numberMetrics.height() - 28) / 2;
        p.setFont(number);
        p.setPen(colour);
        p.drawText(QPointF(inner.left(), baseline), temp);
        p.setFont(unit);
        p.setPen(withOpacity(palette::white, 0.38));
        // The unit shares the number's baseline and starts 2 px after its advance width, so it
        // moves along with a longer number such as -12.
        p.drawText(QPointF(inner.left() + numberMetrics.horizontalAdvance(temp) + 2, baseline), QStringLiteral("°C"));
        y += 28;
        if (hasDescription()) {
            y += 4;
            drawElidedText(p, QRectF(inner.left(), y, inner.width(), 14), textFont(11),
                           withOpacity(palette::white, 0.5), *_city.description);
            y += 14;
        }
        const auto rows = valueRows();
        if (rows.isEmpty()) return;
        y += 8;
        const QRectF values(inner.left(), y, inner.width(), 6 + rows.size() * 18 + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette::white, 0.04));
        p.drawRoundedRect(values, 6, 6);
        qreal rowTop = values.top() + 6;
        for (const auto &[label, value] : rows) {
            const QRectF row(values.left() + 6, rowTop + 2, values.width() - 12, 14);
            drawElidedText(p, row, textFont(11), withOpacity(palette::white, 0.4), label);
            // Drawn into the same rectangle as the label but aligned to the right, so the values
            // line up along the card's inner edge.
            drawElidedText(p, row, textFont(11, 600), Qt::white, value, Qt::AlignRight | Qt::AlignVCenter);
            rowTop += 18;
        }
    }

    void paintStateContent(QPainter &p, const QRectF &box, const QColor &colour) {
        const QRectF inner = box.adjusted(10, 6, -10, -6);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(inner.left() + 4, inner.center().y()), 4, 4);
        const QFont tempFont = textFont(13, 800);
        const QString temp = temperatureOrDash(_city) + QStringLiteral("°C");
        const qreal tempWidth = QFontMetricsF(tempFont).horizontalAdvance(temp);
        // The name gets what the dot and the temperature leave over. Of the 130 px inside the
        // card, a temperature 30 px wide leaves 130 - 16 - 30 - 6 = 78, and a longer name is
        // elided there.
        const QRectF nameRect(inner.left() + 16, inner.top(), inner.width() - 16 - tempWidth - 6, inner.height());
        drawElidedText(p, nameRect, textFont(12, 700), Qt::white, _city.name);
        drawElidedText(p, inner, tempFont, colour, temp, Qt::AlignRight | Qt::AlignVCenter);
    }

    WeatherMapView::Kind _kind;
    CityWeather _city;
};

// How the weather widgets present themselves to assistive technology: the map as a canvas (its
// dots are its children), the card and the legend as texts.
void installWeatherAccessibility() {
    // Called from the constructors of the three widgets, so the roles are registered whichever of
    // them is created first.
    registerAccessibleRole<WeatherMapView>(QAccessible::Canvas);
    registerAccessibleRole<CityDetailCard>(QAccessible::StaticText);
    registerAccessibleRole<WeatherLegend>(QAccessible::StaticText);
}

}  // namespace

// The one wording for dots, tooltip, card and announcements, for example "Bremen, 3°C"; a city
// without a temperature is read by its name alone.
QString cityAccessibleName(const CityWeather &city) {
    return city.temp ? city.name + QStringLiteral(", ") + temperatureText(*city.temp) : city.name;
}

// ---- WeatherMapView

WeatherMapView::WeatherMapView(WeatherMapModel &model, QWidget *parent)
    : QWidget(parent),
      _model(model),
      _kind(model.state() ? Kind::state : Kind::germany),
      _variant(model.state() ? stateVariant(*model.state()) : germanyVariant()),
      _mapName(QStringLiteral("Wetterkarte Deutschland")) {
    // The tooltip has to exist before rebuildDots and placeChildren run, because the first raises
    // it and the second hides or places it. The view keeps a reference to the model, which
    // therefore has to outlive it.
    installWeatherAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    _tooltip = new CityTooltip(_kind, this);
    _tooltip->hide();
    _tooltip->setOnTap([this] { _model.select(std::nullopt); });
    connect(&_model, &WeatherMapModel::citiesChanged, this, &WeatherMapView::showCities);
    connect(&_model, &WeatherMapModel::selectionChanged, this, &WeatherMapView::showSelection);
    rebuildDots();
    placeChildren();
    updateAccessibility();
}

// Centres the largest frame that fits. At the Germany map's aspect of 0.74, a widget of 400 x 600
// holds a frame of 400 x 540.5, which begins 29.7 px from the top.
QRectF WeatherMapView::frameRect() const {
    const QSizeF frame = tamsel::frameSize(_variant.aspect, width(), height());
    return {QPointF((width() - frame.width()) / 2, (height() - frame.height()) / 2), frame};
}

QSizeF WeatherMapView::areaSize() const { return drawingArea(frameRect().size(), _variant.inset); }

// Gives widget coordinates: the frame's corner, plus the inset, plus the projected position in the
// drawing area. Tapping and the tooltip's geometry work in frame or area coordinates and have to
// take these offsets off again.
QPointF WeatherMapView::dotCentre(const CityWeather &city) const {
    const QSizeF area = areaSize();
    return frameRect().topLeft() + QPointF(_variant.inset, _variant.inset) +
           latLonToXY(_variant.box, city.lat, city.lon, area.width(), area.height());
}

std::vector<Tappable *> WeatherMapView::dots() const {
    std::vector<Tappable *> out;
    for (const auto &d : _dots) out.push_back(d);
    return out;
}

void WeatherMapView::setMapName(const QString &name) {
    _mapName = name;
    updateAccessibility();
}

// The order matters: new dots have no geometry until placeChildren has run, and the description
// names the selected city.
void WeatherMapView::showCities() {
    rebuildDots();
    placeChildren();
    updateAccessibility();
    update();
}

// The dots are kept here and only moved. A tap on a dot reaches this method through toggle() while
// that dot is still handling the tap, so rebuilding the dots now would delete it in the middle of
// its own call.
void WeatherMapView::showSelection() {
    placeChildren();
    updateAccessibility();
    update();
}

// Fills _dots and _dotCity side by side: entry k of one belongs to entry k of the other. Cities
// without a temperature get no dot, so k is not the city's index; if the second of three cities
// has none, _dotCity holds 0 and 2.
void WeatherMapView::rebuildDots() {
    for (auto &d : _dots) delete d;
    _dots.clear();
    _dotCity.clear();
    const auto &cities = _model.cities();
    for (std::size_t i = 0; i < cities.size(); ++i) {
        if (!cities[i].temp) continue;
        auto *dot = new CityDot(this);
        dot->setFocusPolicy(Qt::NoFocus);
        dot->setCheckable(true);
        dot->setObjectName(cities[i].name);
        updateAccessibleName(dot, cityAccessibleName(cities[i]));
        // The captured index is the city's place in the model's list. It stays right because
        // replacing the list emits citiesChanged, which rebuilds the dots with new indexes.
        dot->setOnTap([this, i] { _model.toggle(i); });
        dot->show();
        _dots.emplace_back(dot);
        _dotCity.push_back(static_cast<int>(i));
    }
    // Newly created children lie above older ones, so the tooltip has to be brought back over the
    // dots.
    _tooltip->raise();
}

void WeatherMapView::placeChildren() {
    const int selected = _model.selectedIndex();
    const auto &cities = _model.cities();
    for (std::size_t k = 0; k < _dots.size(); ++k) {
        Tappable *dot = _dots[k];
        if (!dot) continue;
        // Read without a range check: this relies on rebuildDots having run for the current list,
        // which is why showCities calls it first.
        const CityWeather &city = cities[static_cast<std::size_t>(_dotCity[k])];
        const bool isSelected = _dotCity[k] == selected;
        const qreal r = dotRadius(_kind, isSelected);
        const QPointF c = dotCentre(city);
        // Rounds outwards to whole pixels, so the child covers the painted disc. A radius of 5
        // around x = 100.3 spans 95.3 to 105.3 and becomes 95 to 106, 11 px wide.
        dot->setGeometry(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect());
        dot->setChecked(isSelected);
    }
    auto *tooltip = static_cast<CityTooltip *>(_tooltip);
    // The tooltip follows the model's own copy of the city and not its dot, so it stays open with
    // the known values when a later load brings no temperature for that city.
    const auto &selectedCity = _model.selected();
    if (!selectedCity) {
        tooltip->hide();
        return;
    }
    tooltip->setCity(*selectedCity);
    const QRectF frame = frameRect();
    const QPointF framePoint = dotCentre(*selectedCity) - frame.topLeft();
    const QPointF corner = _kind == Kind::germany ? germanyTooltipPosition(framePoint, areaSize().width())
                                                  : stateTooltipPosition(framePoint, areaSize().width());
    // Whole inside the map, whose edge the card would be cut at, with its shadow's room.
    const qreal room = CityTooltip::kShadowRoom / 2;
    // The card's size depends on the city, so setCity has to come before cardSize is asked for
    // here. All positions passed in are in widget coordinates, hence the frame's corner is added
    // back to corner.
    tooltip->placeCard(keepCardInside(frame.topLeft() + corner, tooltip->cardSize(), dotCentre(*selectedCity),
                                      QRectF(rect()).adjusted(room, room, -room, -room), 10));
    tooltip->show();
    tooltip->raise();
}

void WeatherMapView::updateAccessibility() {
    updateAccessibleName(this, _mapName);
    const auto &selected = _model.selected();
    QString description = selected ? QStringLiteral("Ausgewählt: ") + cityAccessibleName(*selected)
                                   : QStringLiteral("Keine Stadt ausgewählt");
    // The hint about Enter is given only on the Germany map, because keyPressEvent opens a state
    // there alone.
    description += _kind == Kind::germany
                       ? QStringLiteral(". Pfeiltasten wählen eine Stadt, Eingabe öffnet ihr Bundesland.")
                       : QStringLiteral(". Pfeiltasten wählen eine Stadt.");
    updateAccessibleDescription(this, description);
}

// Draws the parts that do not depend on the weather once into an image, and notes the area and
// pixel ratio it was made for, so that paintEvent can tell when it no longer fits.
void WeatherMapView::renderBackground(const QSizeF &area, qreal dpr) {
    ++_backgroundRenders;
    _background = renderDotPattern(_variant, area, dpr);
    _backgroundArea = area;
    _backgroundDpr = dpr;
    // A state's map shows only its dot pattern; the borders of the states belong to the Germany
    // map.
    if (_kind != Kind::germany) return;
    QPainter p(&_background);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(palette::violet, 0.22), 1));
    p.setBrush(Qt::NoBrush);
    for (const BundeslandInfo &state : bundeslaender()) {
        if (state.outline.empty()) continue;
        QPainterPath path;
        for (std::size_t i = 0; i < state.outline.size(); ++i) {
            const QPointF pt =
                latLonToXY(_variant.box, state.outline[i].lat, state.outline[i].lon, area.width(), area.height());
            if (i == 0) {
                path.moveTo(pt);
            } else {
                path.lineTo(pt);
            }
        }
        // Joins the last point to the first, so the border closes even when the outline does not
        // repeat its starting point.
        path.closeSubpath();
        p.drawPath(path);
    }
}

void WeatherMapView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const QSizeF area = areaSize();
    // The inset comes off on both sides, so a Germany frame 48 px wide or less has no drawing area
    // left and nothing is painted, not even the frame.
    if (area.width() <= 0 || area.height() <= 0) return;
    QPainterPath shape;
    shape.addRoundedRect(frame, 16, 16);
    p.fillPath(shape, QColor::fromRgba(kFrameFill));
    p.save();
    // Keeps the background and the glows of dots near the edge within the rounded corners. The
    // clip is lifted by restore() before the border and the focus ring, since the ring lies
    // outside the frame.
    p.setClipPath(shape);
    // New weather or another selection reuses the image; only a changed size or a move to a screen
    // with another pixel ratio draws it again.
    if (_background.isNull() || _backgroundArea != area || _backgroundDpr != devicePixelRatioF()) {
        renderBackground(area, devicePixelRatioF());
    }
    const QPointF origin = frame.topLeft() + QPointF(_variant.inset, _variant.inset);
    p.drawImage(origin, _background);
    const int selected = _model.selectedIndex();
    const auto &cities = _model.cities();
    for (std::size_t i = 0; i < cities.size(); ++i) {
        const CityWeather &city = cities[i];
        if (!city.temp) continue;
        const bool isSelected = static_cast<int>(i) == selected;
        // The same radius as in placeChildren, so the visible disc and the child that takes its
        // taps grow together on selection.
        const qreal r = dotRadius(_kind, isSelected);
        const QPointF c = dotCentre(city);
        const QColor colour = cityColour(city);
        const QRectF disc(c.x() - r, c.y() - r, 2 * r, 2 * r);
        QColor glow = colour;
        glow.setAlphaF(isSelected ? 0.7f : 0.45f);
        paintBoxGlow(p, disc, r, glow, isSelected ? 14 : 6, isSelected ? 2 : 0.5);
        p.setBrush(colour);
        p.setPen(QPen(withOpacity(palette::white, 0.7), 1.2));
        p.drawEllipse(disc);
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(palette::violet, _kind == Kind::germany ? 0.08 : 0.10), 1));
    // Half a pixel inwards puts the middle of the 1 px pen inside the frame, so the line does not
    // straddle its edge.
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    // The ring runs 3 px outside the frame, so its radius is the frame's 16 plus 3, which keeps
    // the two curves parallel.
    if (focusVisible(this)) paintFocusRing(p, frame.adjusted(-3, -3, 3, 3), 19);
}

// Only the children need moving here; the background is renewed by the next paint, which finds
// that the area has changed.
void WeatherMapView::resizeEvent(QResizeEvent *) { placeChildren(); }

void WeatherMapView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        // Accepting the press makes Qt send the release to this widget. QWidget's own handler
        // ignores the press, which would pass it on to the parent and the tap would be lost.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WeatherMapView::mouseReleaseEvent(QMouseEvent *event) {
    // The tap counts on release, so dragging out of the map before letting go cancels it.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    tapAt(event->position());
}

// Turns a widget point into a frame point and then into one of the drawing area, which tapTarget
// expects. With the frame at (0, 30) and an inset of 24, a tap at (100, 130) becomes (100, 100)
// and then (76, 76). A tap on the border around the area returns early and leaves the selection as
// it is.
void WeatherMapView::tapAt(const QPointF &point) {
    const QRectF frame = frameRect();
    const QSizeF area = areaSize();
    const QPointF framePoint = point - frame.topLeft();
    if (!inDrawingArea(framePoint, _variant.inset, area)) return;
    const QPointF at = framePoint - QPointF(_variant.inset, _variant.inset);
    const auto &cities = _model.cities();
    const TapResult result = tapTarget(_variant, cities, at, area.width(), area.height());
    switch (result.kind) {
        case TapResult::selectCity:
            // Selects and does not toggle: a tap near the selected city's dot keeps it selected,
            // while one on the dot itself goes to the CityDot and clears it.
            _model.select(cities[static_cast<std::size_t>(result.index)]);
            break;
        case TapResult::openState:
            if (_onOpenState) _onOpenState(result.index);
            break;
        case TapResult::clearSelection:
            _model.select(std::nullopt);
            break;
    }
}

void WeatherMapView::keyPressEvent(QKeyEvent *event) {
    QPointF direction;
    switch (event->key()) {
        case Qt::Key_Left:
            direction = {-1, 0};
            break;
        case Qt::Key_Right:
            direction = {1, 0};
            break;
        case Qt::Key_Up:
            direction = {0, -1};
            break;
        case Qt::Key_Down:
            direction = {0, 1};
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Without a selected city that lies in a state, or on a state's map, the key falls
            // through to QWidget, which leaves it to the parent.
            if (_kind == Kind::germany && _onOpenState && event->modifiers() == Qt::NoModifier) {
                if (const auto state = _model.stateOfSelected()) {
                    _onOpenState(*state);
                    return;
                }
            }
            QWidget::keyPressEvent(event);
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // Alt and Ctrl with an arrow are left to other handlers. Testing for these two, and not for
    // the absence of modifiers, lets arrows through that carry the keypad modifier, as they do on
    // macOS.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const QSizeF area = areaSize();
    const auto &cities = _model.cities();
    // Without a selected dot the index is -1, and the first arrow key picks the city nearest the
    // centre whatever its direction. If no city lies that way, the selection stays and nothing is
    // announced.
    const auto next = cityInDirection(_variant, cities, _model.selectedIndex(), direction, area.width(), area.height());
    if (!next) return;
    _model.select(cities[static_cast<std::size_t>(*next)]);
    // The focus stays on the map while the selection moves, so a screen reader has to be told the
    // new city explicitly.
    announce(this, cityAccessibleName(*_model.selected()));
}

void WeatherMapView::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // The focus ring is part of paintEvent, so gaining the focus needs a repaint, and losing it
    // does as well.
    update();
}

void WeatherMapView::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

// ---- CityDetailCard

CityDetailCard::CityDetailCard(bool withChips, QWidget *parent) : QWidget(parent), _withChips(withChips) {
    installWeatherAccessibility();
    setFocusPolicy(Qt::TabFocus);
    // Fixed vertically with height for width: a layout takes the height from heightForWidth and
    // does not stretch the card.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(420);
}

void CityDetailCard::setCity(const CityWeather &city) {
    _city = city;
    QStringList parts{cityAccessibleName(city)};
    if (city.description && !city.description->isEmpty()) parts << *city.description;
    // The values are read out under the same condition under which chips() shows them, so a card
    // without chips does not mention them.
    if (_withChips) {
        if (city.feelsLike) parts << QStringLiteral("gefühlt ") + temperatureText(*city.feelsLike);
        if (city.humidity) parts << QStringLiteral("Feuchte %1 %").arg(*city.humidity);
        if (city.wind) parts << QStringLiteral("Wind %1 km/h").arg(*city.wind);
    }
    updateAccessibleName(this, parts.join(QStringLiteral(", ")));
    // The description and the chips change the card's height, so the layout has to ask for it
    // again; a repaint alone would keep the old one.
    updateGeometry();
    update();
}

std::vector<CityDetailCard::Chip> CityDetailCard::chips() const {
    std::vector<Chip> out;
    if (!_withChips) return out;
    if (_city.feelsLike)
        out.push_back({icons::thermostat, temperatureText(*_city.feelsLike) + QStringLiteral(" gefühlt")});
    if (_city.humidity) out.push_back({kWaterDrop, QString::number(*_city.humidity) + u'%'});
    if (_city.wind) out.push_back({kAir, QString::number(*_city.wind) + QStringLiteral(" km/h")});
    return out;
}

// Has to match the steps of paintEvent. The title row alone gives 16 + 27 + 16 = 59, a description
// makes it 82, and chips bring it to 124. The width plays no part, because the texts are elided
// and do not wrap.
int CityDetailCard::heightForWidth(int) const {
    int h = 16 + 27;
    if (_city.description && !_city.description->isEmpty()) h += 6 + 17;
    if (!chips().empty()) h += 10 + 8 + 16 + 8;
    return h + 16;
}

QSize CityDetailCard::sizeHint() const { return {420, heightForWidth(420)}; }

void CityDetailCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor colour = cityColour(_city);
    p.setPen(QPen(withOpacity(colour.rgba(), 0.2), 1));
    p.setBrush(withOpacity(palette::white, 0.04));
    p.drawRoundedRect(box, 16, 16);
    const QRectF inner = QRectF(rect()).adjusted(16, 16, -16, -16);
    qreal y = inner.top();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(inner.left() + 6, y + 13.5), 6, 6);
    const QFont tempFont = textFont(22, 900);
    const QString temp = temperatureOrDash(_city) + QStringLiteral("°C");
    const qreal tempWidth = QFontMetricsF(tempFont).horizontalAdvance(temp);
    // The name ends 8 px before the temperature, whose width is measured first, so a long name is
    // shortened and the temperature stays whole.
    drawElidedText(p, QRectF(inner.left() + 22, y, inner.width() - 22 - tempWidth - 8, 27), textFont(16, 700),
                   Qt::white, _city.name);
    drawElidedText(p, QRectF(inner.left(), y, inner.width(), 27), tempFont, colour, temp,
                   Qt::AlignRight | Qt::AlignVCenter);
    y += 27;
    if (_city.description && !_city.description->isEmpty()) {
        y += 6;
        drawElidedText(p, QRectF(inner.left(), y, inner.width(), 17), textFont(13), withOpacity(palette::white, 0.5),
                       *_city.description);
        y += 17;
    }
    const auto list = chips();
    if (!list.empty()) {
        y += 10;
        const qreal gap = 8;
        // Shares the width equally after taking off the gaps. On a card 420 px wide, 388 px lie
        // inside the padding, so three chips get (388 - 16) / 3 = 124 each. The list is not empty
        // here, so the division is sound.
        const qreal chipWidth =
            (inner.width() - gap * static_cast<qreal>(list.size() - 1)) / static_cast<qreal>(list.size());
        qreal x = inner.left();
        const QFont font = textFont(11);
        for (const Chip &chip : list) {
            const QRectF r(x, y, chipWidth, 32);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(palette::white, 0.04));
            p.drawRoundedRect(r, 8, 8);
            const QRectF content = r.adjusted(10, 8, -10, -8);
            // The 20 px are the icon's 14 and a gap of 6. In a chip of 124 px the content is 104
            // wide, so a text of 50 starts the group (104 - 20 - 50) / 2 = 17 px in. A text that
            // is too long is limited to the room left, which puts the group at the left edge.
            const qreal textWidth = std::min(QFontMetricsF(font).horizontalAdvance(chip.text), content.width() - 20);
            const qreal left = content.left() + std::max<qreal>(0, (content.width() - 20 - textWidth) / 2);
            drawIcon(p, QRectF(left, content.top(), 14, 16), chip.icon, 14, withOpacity(palette::white, 0.35));
            drawElidedText(p, QRectF(left + 20, content.top(), content.right() - left - 20, 16), font,
                           withOpacity(palette::white, 0.6), chip.text);
            x += chipWidth + gap;
        }
    }
    if (focusVisible(this)) paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 15);
}

void CityDetailCard::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void CityDetailCard::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

// ---- WeatherLegend

namespace {

struct LegendItem {
    const char *label;
    QRgb colour;
};
// This table is separate from the scale in tempColor, which has nine steps: changing a colour or a
// limit in one does not change the other. The accessible description in the constructor repeats
// the bands in words and needs the same care.
constexpr LegendItem kLegend[] = {
    {"<0°", 0xFF60A5FA},    {"0–10°", 0xFF22D3EE},  {"10–20°", 0xFF34D399},
    {"20–25°", 0xFFFACC15}, {"25–30°", 0xFFF97316}, {">30°", 0xFFEF4444},
};
constexpr qreal kItemGap = 12;
constexpr qreal kLineGap = 6;
constexpr qreal kLineHeight = 14;

}  // namespace

WeatherLegend::WeatherLegend(QWidget *parent) : QWidget(parent) {
    installWeatherAccessibility();
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("Legende der Temperaturfarben"));
    setAccessibleDescription(
        QStringLiteral("Blau unter 0°, Türkis 0 bis 10°, Grün 10 bis 20°, Gelb 20 bis 25°, "
                       "Orange 25 bis 30°, Rot über 30°"));
}

// Breaks the items into lines first and centres the lines afterwards, since a line's start is
// known only once its items are. The rectangles come back in the order of kLegend, which
// paintEvent relies on to find label and colour by index.
std::vector<QRectF> WeatherLegend::layoutItems(qreal width) const {
    const QFontMetricsF metrics(textFont(11));
    // Begins with one empty line, so back() is valid from the first item on.
    std::vector<std::vector<QRectF>> lines(1);
    qreal lineWidth = 0;
    for (const LegendItem &item : kLegend) {
        const qreal w = 8 + 4 + metrics.horizontalAdvance(QString::fromUtf8(item.label));
        const qreal needed = lines.back().empty() ? w : lineWidth + kItemGap + w;
        // An empty line takes its item even if that is wider than the widget, so a very narrow
        // width gives one item per line and no empty lines.
        if (!lines.back().empty() && needed > width) {
            lines.emplace_back();
            lineWidth = w;
        } else {
            lineWidth = needed;
        }
        lines.back().emplace_back(0, 0, w, kLineHeight);
    }
    std::vector<QRectF> out;
    qreal y = 0;
    for (auto &line : lines) {
        // Starting at minus one gap cancels the extra gap the loop adds. Items of 40, 50 and 60 px
        // give -12 + 52 + 62 + 72 = 174, which is their 150 plus two gaps, and in a width of 420
        // the line starts at 123.
        qreal total = -kItemGap;
        for (const QRectF &r : line) total += r.width() + kItemGap;
        qreal x = (width - total) / 2;
        for (QRectF r : line) {
            r.moveTo(x, y);
            out.push_back(r);
            x += r.width() + kItemGap;
        }
        y += kLineHeight + kLineGap;
    }
    return out;
}

int WeatherLegend::heightForWidth(int width) const {
    const auto items = layoutItems(width);
    // The last item lies on the lowest line, so its bottom edge is the height of them all. One
    // line gives 14 + 4 = 18, two give 34 + 4 = 38; the 4 px leave 2 above and 2 below, as
    // paintEvent moves the items down by 2.
    return items.empty() ? 0 : static_cast<int>(std::ceil(items.back().bottom())) + 4;
}

// Uses the current width once there is one, because the number of lines depends on it.
QSize WeatherLegend::sizeHint() const { return {420, heightForWidth(width() > 0 ? width() : 420)}; }

void WeatherLegend::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto items = layoutItems(width());
    const QFont font = textFont(11);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QRectF r = items[i].translated(0, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kLegend[i].colour));
        p.drawEllipse(QPointF(r.left() + 4, r.center().y()), 4, 4);
        // The 12 px are the dot's 8 and the gap of 4 that layoutItems counted into the item's
        // width, so the label keeps its measured width.
        drawElidedText(p, r.adjusted(12, 0, 0, 0), font, withOpacity(palette::white, 0.4),
                       QString::fromUtf8(kLegend[i].label));
    }
    if (focusVisible(this) && !items.empty()) {
        QRectF all = items.front();
        // Lines differ in width and are centred one by one, so the ring needs the union of the
        // items and not just the first and the last.
        for (const QRectF &r : items) all = all.united(r);
        paintFocusRing(p, all.adjusted(-6, -1, 6, 5), 8);
    }
}

void WeatherLegend::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void WeatherLegend::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace tamsel
