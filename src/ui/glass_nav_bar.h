#pragma once
// The translucent bottom navigation bar: one item per tab (icon above label), the selected one
// tinted violet. It blurs what lies behind it (the backdrop widget), tints it with the page colour
// and animates highlight changes over 300 ms. It keeps no state of its own beyond the animation:
// the owner sets the selected index and hears taps through onSelect.
//
// Keyboard: each item is a page tab named by its label; Tab reaches it (after everything above the
// bar) and Space or Enter selects it. Anywhere in the window, Ctrl+1..Ctrl+9 select an item and
// Ctrl+Tab / Ctrl+Shift+Tab the next or previous one, as a tap on it does. A focused item draws the
// focus ring. Threading: UI thread only.

#include "ui/effects.h"  // PaintCache

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace tamsel {

class FrameTicker;

struct NavItemData {
    char16_t icon;  // Material Icons code point
    QString label;
};

class GlassNavBar;

// One item of the bar: a tab that selects on click, Space or Enter.
class GlassNavItem : public QAbstractButton {
    Q_OBJECT
public:
    GlassNavItem(GlassNavBar *bar, int index, NavItemData item);
    int index() const { return _index; }
    bool isSelected() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void nextCheckState() override {}

private:
    void paintLook(QPainter &p, double highlight, bool focused);

    GlassNavBar *_bar;
    int _index;
    NavItemData _item;
    // The item as last drawn: it repaints with every step of the glass under it, but its own look
    // changes only while the highlight moves or the focus comes or goes.
    PaintCache _look;
    double _lookHighlight = -1;
    bool _lookFocused = false;
};

class GlassNavBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 300;

    GlassNavBar(std::vector<NavItemData> items, std::function<void(int)> onSelect, QWidget *parent = nullptr);

    void setSelectedIndex(int index);  // animates the highlight
    int selectedIndex() const { return _selected; }
    // The widget whose pixels the bar blurs (the page under it); none: plain tint.
    void setBackdrop(QWidget *backdrop);
    int itemCount() const { return static_cast<int>(_buttons.size()); }
    QAbstractButton *itemButton(int index) const { return _buttons.at(index); }
    // Highlight of item i, 0..1, at the present point of the animation.
    double highlightOf(int index) const;
    // Moves the items to the end of the window's Tab order, after widgets made later than the bar
    // (the bar lies at the bottom of the window, so Tab reaches it last).
    void moveToEndOfTabOrder();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutItems();
    void select(int index);      // as a tap on item index
    QSize backdropSize() const;  // of the page under the bar, before it is blurred
    QImage renderedBackdrop();   // the page under the bar painted again at that size
    void paintGlass(QPainter &p, const QImage &blurred);

    std::vector<NavItemData> _items;
    std::function<void(int)> _onSelect;
    std::vector<GlassNavItem *> _buttons;
    std::vector<double> _from, _to;  // highlight per item at the animation's start and end
    int _selected = 0;
    double _progress = 1.0;
    FrameTicker *_ticker;
    QPointer<QWidget> _backdrop;
};

}  // namespace tamsel
