#pragma once
// The station cards of the radio tab, the extras tile, and the grid that places them (4, 3 or 2
// columns by width, tiles 12 apart, width to height 0.74) and paints the cards' glows.
//
// A card paints its artwork, badges, texts, border and focus ring once into a cached picture and
// redraws from it, so the pulsing live dot on top and the glow steps behind it cost a small copy.
// Frame changes (border and glow) animate over 250 ms. The grid keeps the cards' glows as one
// picture as well, drawn again only when a card's frame or place changes.
//
// A screen reader hears a card as a button named by its station, described by "AKTIV", "läuft"
// and what the card shows; the heart as a toggle named by the station ("Pop als Favorit merken",
// checked: "Pop nicht mehr als Favorit"). Tab visits each card, then its heart, in grid order.
//
// Threading: UI thread only.

#include "radio/station_view.h"
#include "ui/controls/tappable.h"

#include <QHash>
#include <QPixmap>

#include <functional>
#include <vector>

namespace tamsel {

class IconButton;
class PulsingDot;
class FrameTicker;

class StationCard : public Tappable {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 22;
    static constexpr qreal kStripHeight = 56;
    static constexpr std::chrono::milliseconds kFrameAnimation{250};

    explicit StationCard(QWidget *parent = nullptr);
    void setView(const CardView &view);
    const CardView &view() const { return _view; }
    // The frame as painted now (mid-animation while it changes).
    FrameView currentFrame() const;
    IconButton *heartButton() const { return _heart; }
    void setOnHeart(std::function<void()> onHeart);
    PulsingDot *liveDot() const { return _dot; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintLook(QPainter &p);
    void placeChildren();
    QRectF stripRect() const;

    CardView _view;
    bool _hasView = false;
    IconButton *_heart;
    PulsingDot *_dot;
    FrameView _frameFrom;
    FrameView _frameTo;
    double _frameProgress = 1;
    FrameTicker *_frameTicker;
};

// The last tile of the grid: "Wetter & mehr".
class ExtrasTile : public Tappable {
    Q_OBJECT
public:
    explicit ExtrasTile(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintLook(QPainter &p);
};

class StationGrid : public QWidget {
    Q_OBJECT
public:
    explicit StationGrid(QWidget *parent = nullptr);

    // Cards for views, in order (cards are reused by station id), followed by the extras tile. A
    // station id that comes again gets no second card.
    void setCards(const std::vector<CardView> &views);
    const std::vector<StationCard *> &cards() const { return _cards; }
    StationCard *cardFor(const QString &stationId) const;
    ExtrasTile *extrasTile() const { return _extras; }
    void setOnCardTap(std::function<void(const QString &id)> onTap) { _onCardTap = std::move(onTap); }
    void setOnHeart(std::function<void(const QString &id)> onHeart) { _onHeart = std::move(onHeart); }
    // Room around the tiles for the glows: the grid widget is this much larger on every side than
    // the area of its tiles.
    static constexpr int kGlowMargin = 20;
    // Lays the tiles out for a tile area of width and returns the tile area's height.
    int layoutFor(int width);
    int columns() const { return _columns; }
    // A card's frame changed (or moves on in its animation): the glows around area are drawn again.
    void glowsChanged(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintGlows(QPainter &p);
    PaintCache _glows;
    std::vector<StationCard *> _cards;
    QHash<QString, StationCard *> _byId;
    ExtrasTile *_extras;
    std::function<void(const QString &)> _onCardTap;
    std::function<void(const QString &)> _onHeart;
    int _columns = 2;
};

}  // namespace tamsel
