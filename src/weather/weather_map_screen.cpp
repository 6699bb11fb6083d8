/*
 * Builds the Germany weather tab and keeps its parts in step with one WeatherMapModel. The
 * constructor lays out a header, a loading view and a map body, connects the model's signals to
 * rebuild() and then starts the first load. Picks on the map go into the model, whose signals come
 * back to rebuild(), which decides what is visible and fills the detail card and the state link.
 * Both the link and the map lead to openState(), which pushes a state's screen that shares the
 * same service.
 */
#include "weather/weather_map_screen.h"

#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/painting.h"
#include "ui/controls/spinner.h"
#include "ui/page_stack.h"
#include "ui/theme.h"
#include "weather/bundesland_detail_screen.h"
#include "weather/weather_widgets.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace tamsel {

namespace {

// The colour goes in through the palette's WindowText role, which a plain QLabel uses for its
// text, so no style sheet is needed.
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

    // The name decides both the width and the accessible name, so they change together here. The
    // font has to be set before the first call, because the width is measured with it and a
    // repeated name returns early without measuring again.
    void setState(const QString &name) {
        if (name == _state) return;
        _state = name;
        updateAccessibleName(this, QStringLiteral("Bundesland ") + name + QStringLiteral(" öffnen"));
        // The parts mirror paintEvent: 12 px to the left of the text, 18 px for the chevron, 6 px
        // to its right. A text 120.3 px wide gives 121 + 36 = 157; rounding down instead would
        // leave too little room and elide the name.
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
        // The 18 px taken off the right are the chevron's, so text and icon never overlap.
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

// The model is built from the member _service, not from the parameter, which has already been
// moved from at that point. This relies on _service being declared before _model in the class.
WeatherMapScreen::WeatherMapScreen(std::shared_ptr<WeatherService> service, QWidget *parent)
    : AnimatedGlowBackground(parent), _service(std::move(service)), _model(new WeatherMapModel(_service)) {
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
    _refresh->setOnTap([this] { _model->load(); });
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch(1);
    auto *stateLink = new StateLink(content);
    stateLink->setFont(textFont(12, 600));
    // The state is looked up at the moment of the tap, so the link holds no index that could go
    // stale when the selection changes.
    stateLink->setOnTap([this] {
        if (const auto state = _model->stateOfSelected()) openState(*state);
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
    _map = new WeatherMapView(*_model, _mapBody);
    _map->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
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
    // The model becomes the last child, so the widgets that show it go before it.
    _model->setParent(this);
    // There is no connection to citiesChanged: the model lowers its loading flag after it has
    // stored new cities, so loadingChanged already brings rebuild() here with the new list in
    // place.
    connect(_model, &WeatherMapModel::loadingChanged, this, &WeatherMapScreen::rebuild);
    connect(_model, &WeatherMapModel::selectionChanged, this, &WeatherMapScreen::rebuild);
    rebuild();
    _model->load();
}

// Derives the visible parts anew from the model each time, so it can run after a signal or a
// resize in whatever order they come. The loading view and the map body are never visible
// together.
void WeatherMapScreen::rebuild() {
    const bool loadingView = _model->waiting();
    _loadingView->setVisible(loadingView);
    _mapBody->setVisible(!loadingView);
    const auto &selected = _model->selected();
    if (selected) {
        _card->setCity(*selected);
        // The 32 px are the body layout's left and right margins of 16. A window 400 px wide gives
        // a card of 368, one of 1000 px the upper limit of 420, and one narrower than 32 px gives
        // 0 instead of a negative width.
        _card->setFixedWidth(std::min(420, std::max(0, width() - 32)));
    }
    _card->setVisible(selected.has_value());
    const auto state = _model->stateOfSelected();
    // The cast holds because the constructor stores a StateLink in _openState. Without a state the
    // link keeps its old name, which does not show because it is hidden on the next line.
    if (state) static_cast<StateLink *>(_openState)->setState(bundeslaender()[static_cast<std::size_t>(*state)].name);
    _openState->setVisible(state.has_value() && !loadingView);
}

void WeatherMapScreen::resizeEvent(QResizeEvent *event) {
    AnimatedGlowBackground::resizeEvent(event);
    rebuild();  // the card's width follows the window's
}

void WeatherMapScreen::openState(int index) {
    const auto &states = bundeslaender();
    // An index outside the list, such as the -1 that stands for no state, opens nothing.
    if (index < 0 || index >= static_cast<int>(states.size())) return;
    auto *page = new BundeslandDetailScreen(states[static_cast<std::size_t>(index)], _service);
    // Read before the push, because the new page can take the focus away. The guarded pointer in
    // the callback covers a map that is gone by the time it runs.
    const bool mapHadFocus = _map->hasFocus();
    PageStack::of(this)->push(fancyRoute(page), [map = QPointer<WeatherMapView>(_map), mapHadFocus](const QVariant &) {
        if (map && mapHadFocus) map->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace tamsel
