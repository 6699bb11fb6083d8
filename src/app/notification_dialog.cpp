/*
 * Shows a card with a title, a text and two buttons over the parent window and runs a callback if
 * the user accepts. The constructor lays the card out, places and shows it, moves focus to a
 * button and covers the layer beneath last. Escape, Enter and a press beside the card all click
 * one of the two buttons, so every one of them ends in finish(), which undoes the cover, restores
 * focus and schedules deletion before it runs the callback. Resizes of the window arrive through
 * an event filter and lead back to place().
 */
#include "app/notification_dialog.h"

#include "ui/accessibility.h"
#include "ui/layer_cover.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamsel {

namespace {

constexpr int kCardWidth = 420;

class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
        // widget: at a width of 420 the path runs from 0.5 to 419.5 and the stroke covers 0 to
        // 420.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        p.fillPath(path, QColor::fromRgb(palette::surface));
        p.setPen(QPen(withOpacity(palette::violet, 0.3), 1));
        p.drawPath(path);
    }
};

// The button is created without a parent; the card's layout gives it one when it is added.
QPushButton *textButton(const QString &text, const QColor &colour, int weight) {
    auto *b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(textFont(14, weight));
    b->setAccessibleName(text);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, colour);
    b->setPalette(pal);
    // HexArgb keeps the alpha, so white with alpha 153 becomes #99ffffff; the default name() would
    // drop it and draw a translucent label opaque.
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 10px 12px; "
                       "border-radius: 10px; } QPushButton:hover, QPushButton:focus { background: "
                       "rgba(255,255,255,0.06); }")
            .arg(colour.name(QColor::HexArgb)));
    return b;
}

// A modal dialog.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Dialog) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

}  // namespace

// The parent is the top-level window of the given widget, which must not be null. The focused
// widget is recorded here, before focus moves to the new buttons.
NotificationRecoveryDialog::NotificationRecoveryDialog(QWidget *anyWidgetInWindow, std::function<void()> onActivate)
    : QWidget(anyWidgetInWindow->window()),
      _onActivate(std::move(onActivate)),
      _previousFocus(QApplication::focusWidget()),
      _cover(new LayerCover(this)) {
    registerAccessible<NotificationRecoveryDialog>([](QWidget *w) { return new DialogAccessible(w); });
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(kNotificationDialogTitle);
    setAccessibleDescription(kNotificationDialogText);
    // The dialog is in no layout, so nothing else would resize it along with the window.
    parentWidget()->installEventFilter(this);

    _card = new Card(this);
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *icon = new QLabel(iconText(icons::notificationsOff));
    icon->setFont(iconFont(24));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(palette::secondary).name()));
    auto *title = new QLabel(kNotificationDialogTitle);
    title->setFont(textFont(19, 700));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setWordWrap(true);
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto *text = new QLabel(kNotificationDialogText);
    text->setWordWrap(true);
    text->setFont(textFont(14));
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.78);"));
    column->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    _later = textButton(QStringLiteral("Später"), withOpacity(palette::white, 0.6), 500);
    _activate = textButton(QStringLiteral("Aktivieren"), QColor::fromRgb(palette::primary), 600);
    buttons->addWidget(_later);
    buttons->addWidget(_activate);
    column->addLayout(buttons);

    connect(_later, &QPushButton::clicked, this, [this] { finish(false); });
    connect(_activate, &QPushButton::clicked, this, [this] { finish(true); });

    setAttribute(Qt::WA_OpaquePaintEvent);
    // Geometry and backdrop picture must exist before the dialog is visible and before cover()
    // hides what the picture shows.
    place();
    show();
    raise();
    _activate->setFocus(Qt::OtherFocusReason);
    _cover->cover();
}

// Once hide() has run, the visibility check turns away a second call, such as another click before
// the deferred deletion, so the callback runs at most once.
void NotificationRecoveryDialog::finish(bool activate) {
    if (!isVisible()) return;
    // Comes before the focus step: while the widgets beneath are hidden, the previous one would
    // fail isVisible() and could not take focus.
    _cover->uncover();
    // Focus goes back where it was before the dialog opened (as long as that can still take it).
    if (_previousFocus && _previousFocus->isVisible() && !isAncestorOf(_previousFocus))
        _previousFocus->setFocus(Qt::OtherFocusReason);
    hide();
    // Deletion is deferred because this runs inside the clicked signal of a child button, and so
    // that _onActivate still exists on the next line.
    deleteLater();
    if (activate && _onActivate) _onActivate();
}

bool NotificationRecoveryDialog::event(QEvent *event) {
    // Keys pressed while the dialog has focus are its own: the window's shortcuts are not tried.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting makes Qt deliver the key as an ordinary key press to the focused button, and
        // from there to keyPressEvent() if the button ignores it.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool NotificationRecoveryDialog::focusNextPrevChild(bool) {
    // Two buttons: Tab and Shift+Tab both go to the other one, and never out of the dialog.
    QPushButton *next = _activate->hasFocus() ? _later : _activate;
    next->setFocus(Qt::TabFocusReason);
    // True tells Qt that the focus move is done, so it does not go on through the window's focus
    // chain.
    return true;
}

void NotificationRecoveryDialog::place() {
    setGeometry(parentWidget()->rect());
    _beneath = _cover->pictureBeneath();
    // Leaves at least 24 px on either side: a window 400 wide gives a card of 352, one 1000 wide
    // gives 420 with its left edge at 290.
    const int w = std::min(kCardWidth, width() - 48);
    // The wrapped labels make the height depend on the width; a layout without such items returns
    // -1, and the size hint is used instead.
    const int h =
        _card->layout()->heightForWidth(w) > 0 ? _card->layout()->heightForWidth(w) : _card->sizeHint().height();
    _card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void NotificationRecoveryDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.drawPixmap(0, 0, _beneath);
    p.fillRect(rect(), withOpacity(palette::black, 0.54));
}

void NotificationRecoveryDialog::keyPressEvent(QKeyEvent *event) {
    // Buttons of a widget that is no QDialog leave Enter to their parents; Space they take.
    switch (event->key()) {
        case Qt::Key_Escape:
            _later->click();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Without the auto-repeat check, an Enter key held down since before the dialog opened
            // would press the button at once.
            if (!event->isAutoRepeat()) (_later->hasFocus() ? _later : _activate)->click();
            return;
        default:
            event->accept();  // no key reaches the window behind the dialog
    }
}

// Presses on the card that its children ignore also propagate here, in dialog coordinates, so the
// position has to be tested.
void NotificationRecoveryDialog::mousePressEvent(QMouseEvent *event) {
    // A tap beside the card closes the dialog like "Später".
    if (!_card->geometry().contains(event->position().toPoint())) _later->click();
}

bool NotificationRecoveryDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    // False lets the window handle its own resize as well.
    return false;
}

}  // namespace tamsel
