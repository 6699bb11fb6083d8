#include "app/main_shell.h"

#include "audio/app_lifecycle.h"
#include "live/live_radio_service.h"
#include "live/settings.h"
#include "platform/network_watch.h"
#include "radio/mini_player_bar.h"
#include "radio/player_screen.h"
#include "requests/song_request_screen.h"
#include "ui/effects.h"
#include "ui/glass_nav_bar.h"
#include "ui/keyboard.h"
#include "ui/notices.h"
#include "ui/theme.h"
#include "weather/city_weather.h"
#include "weather/weather_map_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace tamsel {

namespace {
constexpr int kSidePadding = 16;
}

// Watches the window and maps its state changes to the four lifecycle notifications.
class MainShell::LifecycleListener : public QObject {
public:
    LifecycleListener(MainShell *shell, QWidget *window) : _shell(shell), _window(window) {
        window->installEventFilter(this);
        // Unmapped or minimised without a focus change first (some window managers, or none).
        if (QWindow *handle = window->windowHandle()) {
            connect(handle, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
                if (v == QWindow::Hidden || v == QWindow::Minimized) {
                    _shell->onLifecycle(Lifecycle::hidden);
                } else if (_window && _window->isActiveWindow()) {
                    _shell->onLifecycle(Lifecycle::resumed);
                }
            });
        }
    }
    ~LifecycleListener() override {
        if (_window) _window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != _window) return false;
        switch (event->type()) {
            case QEvent::WindowActivate:
                if (!(_window->windowState() & Qt::WindowMinimized)) _shell->onLifecycle(Lifecycle::resumed);
                break;
            case QEvent::WindowDeactivate:
                _shell->onLifecycle(Lifecycle::inactive);
                break;
            case QEvent::WindowStateChange:
                if (_window->windowState() & Qt::WindowMinimized) {
                    _shell->onLifecycle(Lifecycle::hidden);
                } else if (_window->isActiveWindow()) {
                    _shell->onLifecycle(Lifecycle::resumed);
                }
                break;
            case QEvent::Hide:
                _shell->onLifecycle(Lifecycle::hidden);
                break;
            default:
                break;
        }
        return false;
    }

private:
    MainShell *_shell;
    QPointer<QWidget> _window;
};

MainShell::MainShell(const ServiceFactory &makeService, AudioLink audio, TabServices tabs, AppLifecycle &lifecycle,
                     QWidget *parent)
    : QWidget(parent), _service(makeService()), _audio(std::move(audio)), _lifecycle(lifecycle) {
    setAttribute(Qt::WA_OpaquePaintEvent);

    _body = new QWidget(this);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _stack = new QStackedWidget(_body);
    // Polling waits for the window's first activation (see _inBackground).
    _service->pausePolling();
    _service->setOnServerBack([this] { _lifecycle.notifyNetworkBack(); });
    _stack->addWidget(new PlayerScreen(*_service, _audio, [this] { setTab(2); }));
    _stack->addWidget(
        new SongRequestScreen(std::move(tabs.requests), Timing{&_service->clock(), _service->scheduler()}));
    _stack->addWidget(new WeatherMapScreen(std::move(tabs.weather)));
    column->addWidget(_stack, 1);

    _compactArea = new QWidget(_body);
    auto *area = new QHBoxLayout(_compactArea);
    area->setContentsMargins(kSidePadding, 0, kSidePadding, kCompactPlayerBottomPadding);
    area->setSpacing(0);
    _compactArea->hide();
    column->addWidget(_compactArea);

    _navBar = new GlassNavBar(
        {{icons::radio, QStringLiteral("Radio")},
         {icons::queueMusic, QStringLiteral("Requests")},
         {icons::thermostat, QStringLiteral("Wetter")}},
        [this](int index) { setTab(index); }, this);
    _navBar->setBackdrop(_body);
    placeOverlays();
}

MainShell::~MainShell() {
    _lifecycleListener.reset();
    // The screens unregister from the service when they go; they must go before it.
    delete _body;
    _body = nullptr;
    _service->dispose();
    _service.reset();
}

QWidget *MainShell::tabPage(int index) const { return _stack->widget(index); }

void MainShell::setTab(int index) {
    if (index < 0 || index >= _stack->count() || index == _tab) return;
    _tab = index;
    _stack->setCurrentIndex(index);
    _navBar->setSelectedIndex(index);
    if (index == 0) {
        delete _compactPlayer;
        // Drop the stretches too, so the next bar starts from an empty row.
        while (QLayoutItem *item = _compactArea->layout()->takeAt(0)) delete item;
        _compactArea->hide();
    } else if (!_compactPlayer) {
        _compactPlayer = new MiniPlayerBar(*_service, _audio, _compactArea);
        // Centred, at most as wide as the radio tab's content; the stretches share what is left.
        _compactPlayer->setMaximumWidth(kContentMaxWidth - 2 * kSidePadding);
        auto *area = static_cast<QHBoxLayout *>(_compactArea->layout());
        area->addStretch(0);
        area->addWidget(_compactPlayer, 1);
        area->addStretch(0);
        _compactArea->show();
        _navBar->moveToEndOfTabOrder();  // the new bar sits above the navigation bar
    }
}

void MainShell::rebuild() {
    if (auto *radio = qobject_cast<PlayerScreen *>(_stack->widget(0))) radio->rebuild();
    for (int i = 0; i < _stack->count(); ++i) _stack->widget(i)->update();
}

void MainShell::onLifecycle(Lifecycle change) {
    if (change == Lifecycle::resumed) {
        if (!_inBackground) return;
        _inBackground = false;
        _service->resumePolling();
        _lifecycle.notifyResumed();
        return;
    }
    _inBackground = true;
    _service->pausePolling();
}

void MainShell::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_lifecycleListener) _lifecycleListener = std::make_unique<LifecycleListener>(this, window());
    // The reachability back end loads a plugin and asks the network manager: not before the first
    // frames are on screen.
    if (!_networkWatchPlanned) {
        _networkWatchPlanned = true;
        _networkWatchDelay = _service->scheduler()->singleShot(
            Millis(1000), [this] { new NetworkWatch([this] { _lifecycle.notifyNetworkBack(); }, this); });
    }
    // Notices float above the navigation bar.
    NoticeHost::of(this)->setBottomMargin(_navBar->sizeHint().height() + 10);
    // The first focus is on the start control (the mini player, where Space plays), not on
    // whatever control comes first in Tab order.
    if (!_firstFocusGiven) {
        _firstFocusGiven = true;
        if (!window()->focusWidget()) focusFirstControlIn(this, Qt::OtherFocusReason);
    }
}

void MainShell::resizeEvent(QResizeEvent *) { placeOverlays(); }

void MainShell::placeOverlays() {
    _body->setGeometry(rect());
    const int navHeight = _navBar->sizeHint().height();
    _navBar->setGeometry(0, height() - navHeight, width(), navHeight);
    _navBar->raise();
}

void MainShell::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(palette::pageBackground));
}

}  // namespace tamsel
