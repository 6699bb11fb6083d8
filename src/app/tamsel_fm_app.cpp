#include "app/tamsel_fm_app.h"

#include "app/main_shell.h"
#include "app/notification_dialog.h"
#include "audio/audio_startup.h"
#include "platform/debug_log.h"
#include "platform/local_prefs.h"
#include "platform/method_channel.h"
#include "ui/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace tamsel {

void TamselFMApp::applyTheme() {
    loadFonts();
    if (auto *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QPalette pal;
    const QColor page = QColor::fromRgb(palette::pageBackground);
    const QColor surface = QColor::fromRgb(palette::surface);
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

TamselFMApp::TamselFMApp(AppRootDeps deps, QWidget *parent)
    : QWidget(parent),
      _scheduler(deps.scheduler ? deps.scheduler : systemScheduler()),
      _channel(deps.channel ? deps.channel : &permissionsChannel()),
      _prefs(deps.prefs ? deps.prefs : &LocalPrefs::instance()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _shell = deps.makeShell ? deps.makeShell() : new MainShell;
    layout->addWidget(_shell);

    _configureNotificationResultChannel();
    if (_showAudioStatus) {
        _bannerTimer = _scheduler->singleShot(kAudioBannerTime, [this] {
            if (!_isShown()) return;
            _showAudioStatus = false;
            _shell->rebuild();
        });
    }
}

TamselFMApp::~TamselFMApp() {
    // No calls from the host are accepted once the root is gone.
    _channel->setMethodCallHandler({});
}

void TamselFMApp::_configureNotificationResultChannel() {
    std::weak_ptr<int> alive = _alive;
    _channel->setMethodCallHandler([this, alive](QString method, QVariant arguments) -> QCoro::Task<MethodResult> {
        if (method != QLatin1String("onNotificationPermissionResult")) co_return MethodResult::success();
        const bool allowed = arguments.typeId() == QMetaType::Bool && arguments.toBool();
        if (allowed || alive.expired() || !_isShown()) co_return MethodResult::success();
        _notificationTimer = _scheduler->singleShot(kNotificationDialogDelay, [this, alive] {
            if (alive.expired() || !_isShown()) return;
            _maybeShowNotificationRecovery();
        });
        co_return MethodResult::success();
    });
}

QCoro::Task<> TamselFMApp::_maybeShowNotificationRecovery() {
    std::weak_ptr<int> alive = _alive;
    LocalPrefs *prefs = _prefs;
    try {
        const auto shown = co_await prefs->get(QString::fromLatin1(kNotifDialogShownKey));
        if (shown == QStringLiteral("1")) co_return;
        // Mark first, so a second result arriving meanwhile cannot show the dialog twice.
        co_await prefs->set(QString::fromLatin1(kNotifDialogShownKey), QStringLiteral("1"));
        if (alive.expired() || !_isShown()) co_return;
        _showNotificationRecoveryDialog();
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("Notification recovery error: "), QString::fromUtf8(e.what()));
    }
}

void TamselFMApp::_showNotificationRecoveryDialog() {
    if (!_isShown()) return;
    MethodChannel *channel = _channel;
    new NotificationRecoveryDialog(this, [channel] {
        [](MethodChannel *ch) -> QCoro::Task<> {
            const auto result = co_await ch->invokeMethod(QStringLiteral("openNotificationSettings"));
            if (result.failed()) debugLog(QStringLiteral("Notification settings error: "), result.error);
        }(channel);
    });
}

}  // namespace tamsel
