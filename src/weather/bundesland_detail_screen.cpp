/*
 * Builds the screen of one state and switches it between a spinner and the map with its card. The
 * refresh button and the constructor start a load on the model; the model's signals then lead to
 * rebuild(), which reads the whole visible state back from it. No handler changes the widgets on
 * its own, so rebuild() may run at any time after construction, and a resize uses it too.
 */
#include "weather/bundesland_detail_screen.h"

#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/spinner.h"
#include "ui/page_stack.h"
#include "ui/theme.h"
#include "weather/weather_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace tamsel {

namespace {
constexpr char16_t kArrowBack = 0xE5C4;
}

// state is kept by reference, so it has to outlive the screen; a temporary must not be passed.
BundeslandDetailScreen::BundeslandDetailScreen(const BundeslandInfo &state, std::shared_ptr<WeatherService> service,
                                               QWidget *parent)
    : QWidget(parent), _state(state), _model(new WeatherMapModel(state, std::move(service))) {
    // Qt does not clear the background with this set, so paintEvent() has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(state.name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar: back, the state's name, refresh.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 12, 8);
    bar->setSpacing(8);
    _back = new IconButton(40, 20, this);
    _back->setLook({kArrowBack, 22, QColor(Qt::white), Qt::transparent, Qt::transparent});
    _back->setAccessibleName(QStringLiteral("Zurück"));
    _back->setOnTap([this] { PageStack::popPage(this); });
    auto *title = new QLabel(state.name, this);
    title->setFont(textFont(18));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(pal);
    _refresh = new IconButton(40, 20, this);
    _refresh->setLook({icons::refresh, 22, withOpacity(palette::white, 0.6), Qt::transparent, Qt::transparent});
    _refresh->setAccessibleName(QStringLiteral("Wetter aktualisieren"));
    _refresh->setOnTap([this] { _model->load(); });
    bar->addWidget(_back);
    bar->addWidget(title, 1);
    bar->addWidget(_refresh);
    column->addLayout(bar);

    auto *spinner = new Spinner(36, 3, QColor::fromRgba(palette::violet), this);
    spinner->setFixedSize(36, 36);
    _spinner = spinner;
    // The stretches above and below centre the spinner while the body is hidden. Once the body
    // shows, its stretch of 100 against 1 + 1 leaves it nearly all the height: about 1000 of 1020
    // pixels.
    column->addStretch(1);
    column->addWidget(_spinner, 0, Qt::AlignCenter);
    column->addStretch(1);

    // Map and card share one parent, so rebuild() hides both with one call while the model waits.
    _body = new QWidget(this);
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(16, 8, 16, 12);
    body->setSpacing(0);
    _map = new WeatherMapView(*_model, _body);
    _map->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _map->setMapName(QStringLiteral("Wetterkarte ") + state.name);
    body->addWidget(_map, 1);
    _card = new CityDetailCard(false, _body);
    body->addSpacing(10);
    body->addWidget(_card, 0, Qt::AlignHCenter);
    column->addWidget(_body, 100);

    setFocusProxy(_back);
    auto *altLeft = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // The shortcut works only while the focus is on this screen or inside it.
    altLeft->setContext(Qt::WidgetWithChildrenShortcut);
    connect(altLeft, &QShortcut::activated, this, [this] { PageStack::popPage(this); });

    // The model becomes the last child, so the widgets that show it go before it.
    _model->setParent(this);
    connect(_model, &WeatherMapModel::loadingChanged, this, &BundeslandDetailScreen::rebuild);
    connect(_model, &WeatherMapModel::selectionChanged, this, &BundeslandDetailScreen::rebuild);
    // Sets the first look from the model before any signal has come. The load follows the
    // connections, so that no signal it causes is missed.
    rebuild();
    _model->load();
}

void BundeslandDetailScreen::rebuild() {
    const bool waiting = _model->waiting();
    _spinner->setVisible(waiting);
    _body->setVisible(!waiting);
    const auto &selected = _model->selected();
    if (selected) {
        _card->setCity(*selected);
        // 32 is the body's left and right margin of 16 each. A screen 360 wide gives a card of
        // 328, one of 600 gives the full 420, and one under 32 gives 0 instead of a negative
        // width.
        _card->setFixedWidth(std::min(420, std::max(0, width() - 32)));
    }
    // This sets only the card's own flag; inside a hidden body it stays out of sight until the
    // wait is over.
    _card->setVisible(selected.has_value());
}

void BundeslandDetailScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    rebuild();  // the card's width follows the window's
}

void BundeslandDetailScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor::fromRgba(palette::glowTop));
    g.setColorAt(0.5, QColor::fromRgba(palette::glowMiddle));
    g.setColorAt(1, QColor::fromRgba(palette::glowBottom));
    p.fillRect(rect(), g);
}

}  // namespace tamsel
