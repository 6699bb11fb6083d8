#include "weather/weather_map_screen.h"

#include "radio/radio_widgets.h"
#include "ui/accessibility.h"
#include "ui/page_stack.h"
#include "ui/theme.h"
#include "weather/bundesland_detail_screen.h"
#include "weather/weather_widgets.h"

#include <QCoroTask>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace tamsel {

namespace {

QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

// The thermometer before the title: a picture, nothing for a screen reader to read.
class HeaderIcon : public QWidget {
public:
    explicit HeaderIcon(QWidget *parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        drawIcon(p, rect(), icons::thermostat, 18, withOpacity(palette::violet, 0.8));
    }
};

// Opens the state of the selected city: "Bundesland Bremen" with a chevron, on a pill like the
// refresh button's. It reaches every state from its city, also the city states that are too small
// on the map to tap beside their dots.
class StateLink : public Tappable {
public:
    explicit StateLink(QWidget *parent) : Tappable(parent) { setFixedHeight(32); }

    void setState(const QString &name) {
        if (name == _state) return;
        _state = name;
        updateAccessibleName(this, QStringLiteral("Bundesland ") + name + QStringLiteral(" öffnen"));
        setFixedWidth(static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 12 + 18 + 6);
        restyle();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette::white, isPressed() ? 0.12 : 0.06));
        p.drawRoundedRect(box, 8, 8);
        const QRectF inner = QRectF(rect()).adjusted(12, 0, -6, 0);
        drawElidedText(p, inner.adjusted(0, 0, -18, 0), font(), withOpacity(palette::white, 0.7), text());
        drawIcon(p, QRectF(inner.right() - 18, inner.top(), 18, inner.height()), kChevron, 18,
                 withOpacity(palette::white, 0.5));
        if (showsFocusRing()) paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    }

private:
    static constexpr char16_t kChevron = 0xE5CC;
    QString text() const { return QStringLiteral("Bundesland ") + _state; }
    QString _state;
};

}  // namespace

WeatherMapScreen::WeatherMapScreen(std::shared_ptr<WeatherService> service, QWidget *parent)
    : AnimatedGlowBackground(parent), _service(std::move(service)) {
    setAccessibleName(QStringLiteral("Wetter"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: thermometer, title, refresh.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 8);
    header->setSpacing(8);
    auto *icon = new HeaderIcon(content);
    auto *title = textLabel(QStringLiteral("WETTER DEUTSCHLAND"), textFont(14, 700, 6),
                            withOpacity(palette::violet, 0.8), content);
    _refresh = new IconButton(32, 8, content);
    _refresh->setLook(
        {icons::refresh, 18, withOpacity(palette::white, 0.4), withOpacity(palette::white, 0.06), Qt::transparent});
    _refresh->setAccessibleName(QStringLiteral("Wetter aktualisieren"));
    _refresh->setOnTap([this] { fetchWeather(); });
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch(1);
    auto *stateLink = new StateLink(content);
    stateLink->setFont(textFont(12, 600));
    stateLink->setOnTap([this] {
        if (const auto &city = _map->selected()) openState(stateAt(city->lat, city->lon));
    });
    _openState = stateLink;
    header->addWidget(_openState);
    header->addWidget(_refresh);
    column->addLayout(header);

    // Loading view: spinner and the fixed text.
    _loadingView = new QWidget(content);
    auto *loading = new QVBoxLayout(_loadingView);
    loading->addStretch(1);
    auto *spinner = new Spinner(32, 2.5, withOpacity(palette::violet, 0.6), _loadingView);
    spinner->setFixedSize(32, 32);
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    loading->addSpacing(16);
    auto *loadingText = textLabel(QStringLiteral("Lade Wetter für 23 Städte..."), textFont(13),
                                  withOpacity(palette::white, 0.4), _loadingView);
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    column->addWidget(_loadingView, 1);

    // The map, the legend with the data's attribution, and the detail card.
    _mapBody = new QWidget(content);
    auto *body = new QVBoxLayout(_mapBody);
    body->setContentsMargins(16, 0, 16, 12);
    body->setSpacing(0);
    _map = new WeatherMapView(WeatherMapView::Kind::germany, germanyVariant(), _mapBody);
    _map->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _map->setOnSelectionChanged([this] { rebuild(); });
    _map->setOnOpenState([this](int index) { openState(index); });
    body->addWidget(_map, 1);
    body->addSpacing(10);
    _legend = new WeatherLegend(_mapBody);
    body->addWidget(_legend);
    auto *attribution =
        textLabel(QString::fromUtf8(kGeodataAttribution), textFont(9), withOpacity(palette::white, 0.28), _mapBody);
    attribution->setWordWrap(true);
    attribution->setAlignment(Qt::AlignHCenter);
    body->addSpacing(2);
    body->addWidget(attribution);
    _card = new CityDetailCard(true, _mapBody);
    body->addSpacing(10);
    body->addWidget(_card, 0, Qt::AlignHCenter);
    column->addWidget(_mapBody, 1);

    setChild(content);
    rebuild();
    fetchWeather();
}

const std::vector<CityWeather> &WeatherMapScreen::cities() const { return _map->cities(); }
const std::optional<CityWeather> &WeatherMapScreen::selectedCity() const { return _map->selected(); }

void WeatherMapScreen::fetchWeather() {
    _weatherLoading = true;
    rebuild();
    QCoro::connect(_service->fetchGermany(), this, [this](std::optional<std::vector<CityWeather>> result) {
        if (result) _map->setCities(std::move(*result));
        _weatherLoading = false;
        rebuild();
    });
}

void WeatherMapScreen::rebuild() {
    const bool loadingView = _weatherLoading && _map->cities().empty();
    _loadingView->setVisible(loadingView);
    _mapBody->setVisible(!loadingView);
    const auto &selected = _map->selected();
    if (selected) {
        _card->setCity(*selected);
        _card->setFixedWidth(std::min(420, std::max(0, width() - 32)));
    }
    _card->setVisible(selected.has_value());
    const int state = selected ? stateAt(selected->lat, selected->lon) : -1;
    if (state >= 0)
        static_cast<StateLink *>(_openState)->setState(bundeslaender()[static_cast<std::size_t>(state)].name);
    _openState->setVisible(state >= 0 && !loadingView);
}

void WeatherMapScreen::resizeEvent(QResizeEvent *event) {
    AnimatedGlowBackground::resizeEvent(event);
    rebuild();  // the card's width follows the window's
}

void WeatherMapScreen::openState(int index) {
    const auto &states = bundeslaender();
    if (index < 0 || index >= static_cast<int>(states.size())) return;
    auto *page = new BundeslandDetailScreen(states[static_cast<std::size_t>(index)], _service);
    const bool mapHadFocus = _map->hasFocus();
    PageStack::of(this)->push(fancyRoute(page), [map = QPointer<WeatherMapView>(_map), mapHadFocus](const QVariant &) {
        if (map && mapHadFocus) map->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace tamsel
