#pragma once
// An indeterminate progress spinner: an arc turning once per second, breathing between a quarter
// and three quarters of a turn, optionally on a disc. It takes no clicks and no focus, and turns
// only while shown (its frame ticker stops while it cannot be seen). Assistive technology sees a
// busy progress bar, named by its accessible name.
//
// Threading: UI thread only.

#include <QColor>
#include <QWidget>

namespace tamsel {

class FrameTicker;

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
