#pragma once
// The notification-recovery dialog: explains that notifications are off and offers to open the
// system's notification settings. Modal over the window: a dimmed backdrop, the card in the
// middle; "Später" or Escape closes it, "Aktivieren" closes it and runs onActivate.
//
// Threading: UI thread only.

#include <QWidget>

#include <functional>

class QPushButton;

namespace tamsel {

inline const QString kNotificationDialogTitle = QStringLiteral("Benachrichtigungen sind aus");
inline const QString kNotificationDialogText =
    QStringLiteral("Damit du die Wiedergabe (Play/Pause) und den aktuellen Song in der Statusleiste siehst, muss "
                   "Tamsel FM Benachrichtigungen senden dürfen – aktuell sind sie für diese App deaktiviert.\n\n"
                   "Ein Tipp auf „Aktivieren\" öffnet die Notification-Einstellungen von Tamsel FM. Dort nur noch "
                   "einmal auf den Schalter tippen – fertig.");

class NotificationRecoveryDialog : public QWidget {
    Q_OBJECT
public:
    // Opens over the window of anyWidgetInWindow; deletes itself when closed.
    NotificationRecoveryDialog(QWidget *anyWidgetInWindow, std::function<void()> onActivate);

    QPushButton *laterButton() const { return _later; }
    QPushButton *activateButton() const { return _activate; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QWidget *_card;
    QPushButton *_later;
    QPushButton *_activate;
};

}  // namespace tamsel
