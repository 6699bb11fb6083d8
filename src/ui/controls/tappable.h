#pragma once
// The base of the program's painted controls: a left click (press and release inside), Enter,
// Return or Space activate it.
//
// Keyboard: a Tappable takes focus by Tab. Enter and Return activate it when pressed; Space, as on
// any button, shows it pressed while held and activates it when let go (Space plays or pauses
// only while focus is on no control, see ui/keyboard.h). It draws the focus ring while focused
// after keyboard use (focusVisible).
//
// A Tappable that paints through paintCache() has its picture redrawn whenever its pressed or focus
// state changes; its subclass calls restyle() when its own look changes.
//
// Assistive technology sees each Tappable as a push button named by its accessible name, with a
// press action, disabled while it is not tappable; setCheckable makes it a toggle, a check box with
// a checked state and a toggle action (a heart, the mute button), named by what it switches.
//
// Threading: UI thread only.

#include "ui/effects.h"   // PaintCache
#include "ui/keyboard.h"  // paintFocusRing, for the controls that derive from it

#include <QWidget>

#include <functional>

namespace tamsel {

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
    // Whether the focus ring should be drawn: focused, and the keyboard was used last.
    bool showsFocusRing() const { return focusVisible(this); }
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
    bool event(QEvent *event) override;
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
    bool _tappable = true;
    bool _checkable = false;
    bool _checked = false;
};

}  // namespace tamsel
