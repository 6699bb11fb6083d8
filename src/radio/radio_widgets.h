#pragma once
// Small custom-painted controls shared by the radio tab and the mini player bar: a tappable base
// with keyboard activation and accessibility, an icon button, a spinner, and painting helpers
// (soft glow around a rounded box, elided text).
//
// Keyboard: every Tappable takes focus by Tab and is activated by Enter, Return or Space (Space
// plays or pauses only while focus is on no control, see ui/keyboard.h). It draws the focus ring
// while focused, except after a click gave it focus.
//
// A Tappable that paints through paintCache() has its picture redrawn whenever its pressed or focus
// state changes; its subclass calls restyle() when its own look changes.
//
// Assistive technology sees each Tappable as a push button named by its accessible name, with a
// press action; setCheckable makes it a toggle with a checked state (a heart, the mute button).
//
// Threading: UI thread only.

#include "ui/effects.h"   // PaintCache
#include "ui/keyboard.h"  // paintFocusRing

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

class QPainter;

namespace tamsel {

class FrameTicker;

// Paints a soft glow of colour around rect (rounded by radius): the shape grown by spread, then
// blurred by blur. Nothing for a transparent colour.
void paintBoxGlow(QPainter &p, const QRectF &rect, qreal radius, const QColor &colour, qreal blur, qreal spread);
// One line of text in rect, cut with an ellipsis when too long; line breaks count as spaces.
void drawElidedText(QPainter &p, const QRectF &rect, const QFont &font, const QColor &colour, const QString &text,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// An icon glyph of the icon font, centred in rect.
void drawIcon(QPainter &p, const QRectF &rect, char16_t icon, qreal size, const QColor &colour);

// A control that reacts to a left click (press and release inside) and to Enter, Return or Space.
class Tappable : public QWidget {
    Q_OBJECT
public:
    explicit Tappable(QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    // Activates as a click would.
    void tap();
    bool isPressed() const { return _pressed; }
    // Lets go of a press without a tap: something else (a pull of the list) took the drag over.
    void cancelPress();
    // Whether the focus ring should be drawn: focused, and not by a click.
    bool showsFocusRing() const { return hasFocus() && _focusRing; }
    // False makes clicks and keys do nothing (and the cursor plain).
    void setTappable(bool tappable);
    bool isTappable() const { return _tappable; }

    // A toggle for assistive technology: checkable, with the checked state set here (a change is
    // reported to it).
    void setCheckable(bool checkable) { _checkable = checkable; }
    bool isCheckable() const { return _checkable; }
    void setChecked(bool checked);
    bool isChecked() const { return _checked; }

protected:
    // The control's look as a picture (see PaintCache); restyle() redraws it and repaints.
    PaintCache &paintCache() { return _paintCache; }
    void restyle();
    void resizeEvent(QResizeEvent *event) override;
    // Whether a press at pos (widget coordinates) belongs to this control.
    virtual bool hitTest(const QPointF &pos) const;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void()> _onTap;
    PaintCache _paintCache;
    bool _pressed = false;
    bool _spaceDown = false;
    bool _focusRing = true;
    bool _tappable = true;
    bool _checkable = false;
    bool _checked = false;
};

// A round or rounded-square button with one icon.
class IconButton : public Tappable {
    Q_OBJECT
public:
    struct Look {
        char16_t icon = 0;
        qreal iconSize = 18;
        QColor iconColour;
        QColor fill;
        QColor border;  // transparent: none
        bool operator==(const Look &) const = default;
    };
    // side: the button's square size; radius: corner radius (side / 2 makes a circle).
    IconButton(qreal side, qreal radius, QWidget *parent = nullptr);
    void setLook(const Look &look);
    const Look &look() const { return _look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _radius;
    Look _look;
};

// An indeterminate progress spinner: an arc turning once per second.
class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(qreal diameter, qreal stroke, QColor colour, QWidget *parent = nullptr);
    void setBackdrop(QColor colour) { _backdrop = colour; }  // a disc behind the arc (transparent: none)
    void setColour(QColor colour);
    FrameTicker *ticker() const { return _ticker; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal _diameter;
    qreal _stroke;
    QColor _colour;
    QColor _backdrop = Qt::transparent;
    double _turn = 0;
    FrameTicker *_ticker;
};

}  // namespace tamsel
