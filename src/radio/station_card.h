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
// and what the card shows; the heart as a check box named "Favorit: Pop", checked while Pop is the
// favourite. Tab visits each card, then its heart, in grid order.
//
// Threading: UI thread only.

#include "radio/station_view.h"
#include "ui/controls/tappable.h"
#include "ui/pulse_layer.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>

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
    // A view of another station than the last rebinds the card (the grid reuses cards as the list
    // scrolls): nothing animates from the other station's look, and a press on it is let go.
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

// The grid builds cards only for what can be seen: the rows in the viewport it is seen through,
// one row beyond it on either side, and the stations around the focused card, so Tab and Shift+Tab
// always find the next card. Cards that leave are reused for the rows that come, as the list
// scrolls. A network of thousands of stations therefore costs a few dozen widgets, and a status
// poll makes views only for the cards that exist.
class StationGrid : public QWidget {
    Q_OBJECT
public:
    // What a station's card shows now.
    using ViewOf = std::function<CardView(const Station &station)>;

    explicit StationGrid(QWidget *parent = nullptr);
    ~StationGrid() override;

    // The stations in order, followed by the extras tile; a station id that comes again keeps its
    // first place only. Existing cards show viewOf's views at once; later cards ask it when they
    // come into view.
    void setStations(const std::vector<Station> &stations, ViewOf viewOf);
    // The widget through which the grid is seen (a scroll area's viewport, an ancestor): only the
    // cards in and near it exist. Without one, every card exists.
    void setViewport(QWidget *viewport);
    // How many stations the grid holds, whether or not their cards exist.
    int stationCount() const { return static_cast<int>(_stations.size()); }
    // The cards that exist now, in grid order.
    const std::vector<StationCard *> &cards() const { return _cards; }
    // A station's card while it exists, else nullptr.
    StationCard *cardFor(const QString &stationId) const;
    // The area a station's tile takes in the grid (also without a card), empty for an unknown id.
    QRect tileRectOf(const QString &stationId) const;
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void paintGlows(QPainter &p);
    QRect tileRect(int index) const;
    // The tile indices whose cards must exist, ascending.
    std::vector<int> wantedTiles() const;
    // Makes the cards exist that should (views asked again when refreshViews), reusing the others.
    void placeCards(bool refreshViews);
    void placeCardsNow(bool refreshViews);
    StationCard *makeCard();
    // The tile holding the focus (stationCount() for the extras tile), or -1.
    int focusedTile() const;

    PaintCache _glows;
    std::vector<Station> _stations;
    QHash<QString, int> _indexById;
    ViewOf _viewOf;
    QPointer<QWidget> _viewport;
    std::vector<StationCard *> _cards;  // the cards in use, in grid order
    std::vector<int> _cardIndex;        // the tile index of each card in use
    QHash<QString, StationCard *> _byId;
    std::vector<StationCard *> _spare;  // hidden, for the next rows that come into view
    ExtrasTile *_extras;
    std::function<void(const QString &)> _onCardTap;
    std::function<void(const QString &)> _onHeart;
    int _columns = 2;
    qreal _tileWidth = 0;
    qreal _tileHeight = 0;
    bool _laidOut = false;
    QMetaObject::Connection _focusWatch;
    bool _placing = false;
    bool _placeAgain = false;
};

}  // namespace tamsel
