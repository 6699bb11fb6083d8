/*
 * Sets the application's theme, builds the main shell as the content of the root widget and reacts
 * to the host's permission result. The constructor stores the services first, since the default
 * shell is made from them, then registers the channel handler and starts the banner timer if a
 * status is to be shown. A denied permission passes from the handler through a delay to a
 * coroutine that asks the preferences, and on to the dialog, whose button sends a call back over
 * the same channel. After a wait, that path tests a QPointer before it touches the root again.
 */
#include "app/tamsel_fm_app.h"

#include "app/main_shell.h"
#include "app/notification_dialog.h"
#include "app/paint_census.h"
#include "audio/audio_startup.h"
#include "live/live_radio_service.h"
#include "platform/debug_log.h"
#include "platform/detached.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "requests/request_service.h"
#include "ui/theme.h"
#include "weather/city_weather.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace tamsel {

namespace {
const QString kRecoveryError = QStringLiteral("Notification recovery error: ");
const QString kSettingsError = QStringLiteral("Notification settings error: ");
}  // namespace

// The lambdas read the process-wide variables at each call, so a link made before startAudio()
// still sees the later handler and status; until then the handler is null.
AudioLink startupAudioLink() {
    AudioLink link;
    link.handler = [] { return _audioHandler; };
    link.status = [] { return AudioStatus{_showAudioStatus, _audioServiceOk, _audioStatusText, _audioStatusColor}; };
    return link;
}

void TamselFMApp::applyTheme() {
    loadFonts();
    // create() returns null when the style is not available, and the current one then stays.
    // setStyle() takes ownership.
    if (auto *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QPalette pal;
    const QColor page = QColor::fromRgb(palette::pageBackground);
    const QColor surface = QColor::fromRgb(palette::surface);
    // Without a colour group, setColor() sets active, inactive and disabled alike, so disabled
    // widgets get these same colours.
    pal.setColor(QPalette::Window, page);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, QColor::fromRgb(palette::background));
    pal.setColor(QPalette::AlternateBase, surface);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Button, surface);
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Highlight, QColor::fromRgb(palette::primary));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    pal.setColor(QPalette::ToolTipBase, surface);
    pal.setColor(QPalette::ToolTipText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, withOpacity(palette::white, 0.38));
    pal.setColor(QPalette::Link, QColor::fromRgb(palette::lightViolet));
    QApplication::setPalette(pal);
    QApplication::setFont(textFont(14));
}

namespace {

// The factory holds s by reference, so the caller passes its member _services and not the argument
// it was moved from. Clock, prefs and lifecycle are dereferenced and must not be null; the shell
// keeps a reference to the lifecycle, which has to outlive it.
MainShell *shellOf(const AppServices &s) {
    return new MainShell(
        [&s] { return std::make_unique<LiveRadioService>(s.http, *s.clock, s.scheduler, *s.prefs, s.settings); },
        s.audio,
        MainShell::TabServices{std::make_shared<RequestService>(s.http, s.settings),
                               std::make_shared<WeatherService>(s.http, s.settings)},
        *s.lifecycle);
}

}  // namespace

TamselFMApp::TamselFMApp(AppServices services, const std::function<MainShell *()> &makeShell, QWidget *parent)
    : QWidget(parent), _services(std::move(services)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Installed before the shell exists, so that its first paint is counted.
    PaintCensus::installFromEnvironment(_services.scheduler);  // benchmarks count paint events (off unless asked)
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _shell = makeShell ? makeShell() : shellOf(_services);
    layout->addWidget(_shell);

    _configureNotificationResultChannel();
    if (_showAudioStatus) {
        _bannerTimer = _services.scheduler->singleShot(kAudioBannerTime, [this] {
            if (!_isShown()) return;
            // Cleared before rebuild(), which repaints from the present status and would otherwise
            // show the banner again.
            _showAudioStatus = false;
            _shell->rebuild();
        });
    }
}

TamselFMApp::~TamselFMApp() {
    // No calls from the host are accepted once the root is gone.
    _services.channel->setMethodCallHandler({});
}

void TamselFMApp::_configureNotificationResultChannel() {
    const QPointer<TamselFMApp> self(this);
    _services.channel->setMethodCallHandler([self](QString method, QVariant arguments) -> QCoro::Task<MethodResult> {
        if (method != QLatin1String("onNotificationPermissionResult")) co_return MethodResult::success();
        // Only a bool that is true counts as allowed; a missing argument or another type, such as
        // the string "true", is taken as a denial.
        const bool allowed = arguments.typeId() == QMetaType::Bool && arguments.toBool();
        if (allowed || !self || !self->_isShown()) co_return MethodResult::success();
        self->_notificationTimer = self->_services.scheduler->singleShot(kNotificationDialogDelay, [self] {
            if (!self || !self->_isShown()) return;
            runDetached(self->_maybeShowNotificationRecovery(), kRecoveryError);
        });
        // The host gets its answer at once and does not wait for the delay or the dialog.
        co_return MethodResult::success();
    });
}

QCoro::Task<> TamselFMApp::_maybeShowNotificationRecovery() {
    const QPointer<TamselFMApp> self(this);
    // Copied before the first co_await, because the root may be destroyed during a suspension and
    // the later set() must not read a member.
    LocalPrefs *prefs = _services.prefs;
    const auto shown = co_await prefs->get(QString::fromLatin1(kNotifDialogShownKey));
    if (shown == QStringLiteral("1")) co_return;
    // Mark first, so a second result arriving meanwhile cannot show the dialog twice.
    co_await prefs->set(QString::fromLatin1(kNotifDialogShownKey), QStringLiteral("1"));
    if (!self || !self->_isShown()) co_return;
    self->_showNotificationRecoveryDialog();
}

void TamselFMApp::_showNotificationRecoveryDialog() {
    if (!_isShown()) return;
    MethodChannel *channel = _services.channel;
    // The pointer is not kept, since the dialog deletes itself when closed. The callback captures
    // only the channel, so it does not depend on the root.
    new NotificationRecoveryDialog(this, [channel] {
        // The channel is passed as a parameter because parameters are copied into the coroutine's
        // frame; a capture would live in the temporary lambda, which is gone once the coroutine
        // resumes after a suspension.
        runDetached(
            [](MethodChannel *ch) -> QCoro::Task<> {
                const auto result = co_await ch->invokeMethod(QStringLiteral("openNotificationSettings"));
                if (result.failed()) debugLog(QStringLiteral("Notification settings error: "), result.error);
            }(channel),
            kSettingsError);
    });
}

}  // namespace tamsel
