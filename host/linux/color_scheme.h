#pragma once
// The desktop's light or dark setting for the title bar: "color-scheme" of
// "org.freedesktop.appearance", read through the desktop portal's Settings interface on the session
// bus and followed through its SettingChanged signal. Without a portal (or with an answer that is
// not a number) nothing is reported and the title bar keeps its default.
//
// Threading: the GUI thread.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace tamsel::host {

enum class TitleBarTheme { light, dark };

// 1 (prefer dark) is dark; 0 (no preference) and 2 (prefer light) are light.
TitleBarTheme themeForColorScheme(uint value);

class ColorSchemeWatcher : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(TitleBarTheme)>;
    ColorSchemeWatcher(QDBusConnection bus, Apply apply, QObject *parent = nullptr);

private slots:
    void _settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void _read();
    void _deliver(const QVariant &value);

    QDBusConnection _bus;
    Apply _apply;
};

// Sets _GTK_THEME_VARIANT ("dark" or "light") on an X11 window; nothing on other platforms.
void setGtkThemeVariant(QWidget *window, TitleBarTheme theme);

}  // namespace tamsel::host
