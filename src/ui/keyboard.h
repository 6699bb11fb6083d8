#pragma once
// Keyboard use of a window.
//
// - Painted controls draw paintFocusRing around themselves while focusVisible(): they have focus
//   and the keyboard, not a pointer, was used last (the focus-visible rule). So a mouse user sees
//   no rings, also where the program moves the focus (a sheet opening, a page closing); the first
//   key shows the ring on whatever has focus, and the next click hides it again.
// - Space and Enter belong to the control that has focus: a button, toggle or tab is activated by
//   both, a text field types the space. The Space key that plays or pauses (addPlayPauseKey) acts
//   only when focus is on neither: while such a control has focus, it gets the key first.
// - Widgets made after their neighbours join the end of the window's focus chain, so Tab would
//   reach them last; placeInTabOrder puts them back where they are seen.
//
// Threading: UI thread only.

#include <QRectF>
#include <Qt>

#include <functional>
#include <vector>

class QKeyEvent;
class QPainter;
class QShortcut;
class QWidget;

namespace tamsel {

// The keyboard focus outline around rect: 2 px, light violet.
void paintFocusRing(QPainter &p, const QRectF &rect, qreal radius);
// Whether w shows its focus ring: it has focus and the last key or pointer press in the program was
// a key (modifier keys alone do not count). When that changes, the control with focus is sent a
// focusLookEvent() and repainted.
bool focusVisible(const QWidget *w);
// The event type sent to the focused widget when its ring appears or goes (for controls that keep
// their look as a picture).
int focusLookEvent();
// Starts following key and pointer presses (done by focusVisible too); a test can reset to a
// pointer having been used last.
void followInputForFocusRings(bool resetToPointer = false);

// Whether a key comes without modifiers (the keypad's own aside): Ctrl+Enter activates nothing.
bool plainKey(const QKeyEvent *event);

// Whether w is a control that Space and Enter activate: a button of any kind (also one that only
// tells assistive technology that it is a button, toggle or tab).
bool takesActivationKeys(const QWidget *w);
// Whether w takes typed text.
bool takesText(const QWidget *w);
// Whether Space should play or pause with focus on this widget (none: nothing has focus).
bool spaceTogglesPlayback(const QWidget *focus);

// The Space key of owner's window that runs toggle, for as long as owner can be seen; a focused
// button, tab or text field keeps Space for itself.
QShortcut *addPlayPauseKey(QWidget *owner, std::function<void()> toggle);

// The controls inside container that Tab reaches, in focus-chain order: enabled, not hidden within
// it, taking Tab focus, and not handing their focus on to another widget.
std::vector<QWidget *> controlsIn(QWidget *container);
// Gives the focus to the first of those controls marked as a start control, else to the first of
// them, or to container itself when it has none.
void focusFirstControlIn(QWidget *container, Qt::FocusReason reason);
// Marks w as where the focus starts in whatever holds it (a window's first focus): a control on
// which Space plays or pauses, so that a listener's first key does what it does in any player.
void markStartControl(QWidget *w);

// Puts widgets, in this order, right after anchor in the window's focus chain. The anchor needs no
// focus of its own: a container marks where its later children belong.
void placeInTabOrder(QWidget *anchor, const std::vector<QWidget *> &widgets);

}  // namespace tamsel
