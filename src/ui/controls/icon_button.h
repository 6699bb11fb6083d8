#pragma once
// A round or rounded-square Tappable with one icon of the icon font: its fill, border and icon
// colour are its look; the icon lightens while pressed.
//
// Threading: UI thread only.

#include "ui/controls/tappable.h"

#include <QColor>

namespace tamsel {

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

}  // namespace tamsel
