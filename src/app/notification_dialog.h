#pragma once
// The notification-recovery dialog: explains that notifications are off and offers to open the
// system's notification settings. Modal over the window: a dimmed backdrop, the card in the
// middle; "Später" or Escape closes it, "Aktivieren" closes it and runs onActivate.
//
// Keyboard-modal too: it opens with focus on "Aktivieren", Tab and Shift+Tab go between its two
// buttons only, Space or Enter presses the focused one, and the window's shortcuts (play/pause,
// tab switching) wait until it is closed; focus then goes back where it was. A screen reader sees
// a modal dialog named by its title and described by its text, and nothing beneath it: what the
// dialog covers is hidden meanwhile (LayerCover) and shows through its backdrop as a picture.
//
// Threading: UI thread only.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace tamsel {

class LayerCover;

inline const QString kNotificationDialogTitle = QStringLiteral("Benachrichtigungen sind aus");
inline const QString kNotificationDialogText = QStringLiteral(
    "Damit du die Wiedergabe (Play/Pause) und den aktuellen Song in der Statusleiste siehst, muss "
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
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    void finish(bool activate);
    std::function<void()> _onActivate;
    QPointer<QWidget> _previousFocus;
    LayerCover *_cover;
    QPixmap _beneath;
    QWidget *_card;
    QPushButton *_later;
    QPushButton *_activate;
};

}  // namespace tamsel
