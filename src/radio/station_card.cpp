#include "radio/station_card.h"

#include "radio/radio_accessibility.h"
#include "radio/station_art.h"
#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/painting.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/keyboard.h"
#include "ui/pulse_layer.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tamsel {

namespace {

constexpr qreal kBadgeHeight = 20;
constexpr qreal kBadgePad = 7;
constexpr qreal kMarkWidth = 11;
constexpr qreal kMarkGap = 4;
constexpr qreal kStripButton = 30;

QFont badgeFont() { return textFont(9, 800, 1); }

// The badge pill's rectangle at (x, y) for text with a leading mark or none.
QRectF badgeRect(qreal x, qreal y, const QString &text, bool hasMark) {
    const qreal textWidth = QFontMetricsF(badgeFont()).horizontalAdvance(text);
    return {x, y, kBadgePad * 2 + (hasMark ? kMarkWidth + kMarkGap : 0) + textWidth, kBadgeHeight};
}

// What a screen reader says after the card's name: "AKTIV" on the selected station, "läuft" while
// it plays here, then the badge and the two lines of the strip. The live badge goes without its
// listener count, which changes with nearly every poll: a focused card's description is read out
// again whenever it changes.
QString accessibleDescriptionOf(const CardView &view) {
    QStringList parts;
    if (view.facts.selected) parts << QStringLiteral("AKTIV");
    if (view.facts.onAirHere) parts << QStringLiteral("läuft");
    parts << (view.badge.mark == BadgeMark::pulsingDot ? QStringLiteral("LIVE") : view.badge.text);
    for (const QString &text : {view.firstLine.text, view.secondLine.text})
        if (!text.isEmpty()) parts << text;
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// ---- StationCard -------------------------------------------------------------------------------

StationCard::StationCard(QWidget *parent) : Tappable(parent) {
    _heart = new IconButton(kStripButton, 10, this);
    _heart->setCheckable(true);
    _dot = new PulsingDot(QColor::fromRgba(palette::liveGreen), 5, this);
    _dot->hide();
    _frameTicker = new FrameTicker(this, [this](std::chrono::milliseconds elapsed) {
        _frameProgress = std::min(1.0, elapsed.count() / static_cast<double>(kFrameAnimation.count()));
        if (_frameProgress >= 1) _frameTicker->stop();
        restyle();
        if (auto *grid = qobject_cast<StationGrid *>(parentWidget())) grid->glowsChanged(geometry());
    });
}

void StationCard::setOnHeart(std::function<void()> onHeart) { _heart->setOnTap(std::move(onHeart)); }

FrameView StationCard::currentFrame() const {
    if (_frameProgress >= 1) return _frameTo;
    return blendFrames(_frameFrom, _frameTo, easeOutCubic(_frameProgress));
}

void StationCard::setView(const CardView &view) {
    if (_hasView && view == _view) return;
    if (_hasView && view.station.id != _view.station.id) {
        // Reused for another station.
        _hasView = false;
        _frameTicker->stop();
        cancelPress();
    }
    const bool frameChanged = !_hasView || !(view.frame == _view.frame);
    if (frameChanged) {
        if (_hasView && isVisible()) {
            _frameFrom = currentFrame();
            _frameProgress = 0;
            _frameTicker->start();
        } else {
            _frameProgress = 1;
        }
        _frameTo = view.frame;
        if (auto *grid = qobject_cast<StationGrid *>(parentWidget())) grid->glowsChanged(geometry());
    }
    _view = view;
    _hasView = true;

    _heart->setLook({view.heart.icon, 15, view.heart.color, view.heart.fill, Qt::transparent});
    _heart->setChecked(view.facts.favourite);
    updateAccessibleName(_heart, favouriteToggleName(view.station.name));
    _dot->setVisible(view.badge.mark == BadgeMark::pulsingDot);
    updateAccessibleName(this, view.station.name);
    updateAccessibleDescription(this, accessibleDescriptionOf(view));
    placeChildren();
    restyle();
}

QRectF StationCard::stripRect() const { return {0, height() - kStripHeight, qreal(width()), kStripHeight}; }

void StationCard::placeChildren() {
    const QRectF strip = stripRect();
    const qreal y = strip.top() + (kStripHeight - kStripButton) / 2;
    // The heart sits left of the action chip, both at the right end of the strip.
    _heart->move(static_cast<int>(width() - 10 - kStripButton - 6 - kStripButton), static_cast<int>(y));
    // The live dot sits in the badge's mark slot.
    const qreal markCentreX = 8 + kBadgePad + kMarkWidth / 2;
    const qreal markCentreY = 8 + kBadgeHeight / 2;
    _dot->move(static_cast<int>(std::round(markCentreX - _dot->width() / 2.0)),
               static_cast<int>(std::round(markCentreY - _dot->height() / 2.0)));
}

void StationCard::resizeEvent(QResizeEvent *event) {
    Tappable::resizeEvent(event);
    placeChildren();
}

void StationCard::paintLook(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const qreal w = width();
    const qreal h = height();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, h), kRadius, kRadius);
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);  // within the band being painted
    p.fillRect(QRectF(0, 0, w, h), withOpacity(palette::night, 0.6));

    // Artwork area: the art, a shade over its lower half, badges, name and genre.
    const QRectF art(0, 0, w, h - kStripHeight);
    // The art's strokes are long enough that the raster engine would hand each of them to its
    // thread pool in pieces and wait; drawn from one of the pool's threads, each stays whole. This
    // thread waits meanwhile, so the painter is never in use on two threads at once.
    const StationArtPainter artPainter(StationArt::of(_view.station.id), 0, _view.artIntensity);
    paintOnPoolThread([&] { artPainter.paint(p, art.size()); });
    QLinearGradient shade(art.topLeft(), art.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.45, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(art, shade);

    const BadgeView &badge = _view.badge;
    const bool hasMark = badge.mark != BadgeMark::none;
    const QRectF pill = badgeRect(8, 8, badge.text, hasMark);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(palette::black, 0.5));
    p.drawRoundedRect(pill, 10, 10);
    qreal x = pill.left() + kBadgePad;
    if (badge.mark == BadgeMark::clock || badge.mark == BadgeMark::wrench) {
        drawIcon(p, QRectF(x, pill.top(), kMarkWidth, kBadgeHeight),
                 badge.mark == BadgeMark::clock ? icons::schedule : icons::build, 11, badge.color);
    }
    if (hasMark) x += kMarkWidth + kMarkGap;
    p.setFont(badgeFont());
    p.setPen(badge.color);
    p.drawText(QRectF(x, pill.top(), pill.right() - x, kBadgeHeight), Qt::AlignLeft | Qt::AlignVCenter, badge.text);

    if (_view.facts.selected) {
        const QString active = QStringLiteral("AKTIV");
        const qreal aw = QFontMetricsF(badgeFont()).horizontalAdvance(active) + 2 * 8;
        const QRectF activeRect(w - 8 - aw, 8, aw, kBadgeHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette::violet, 0.9));
        p.drawRoundedRect(activeRect, 10, 10);
        p.setFont(badgeFont());
        p.setPen(QColor(Qt::white));
        p.drawText(activeRect, Qt::AlignCenter, active);
    }

    const qreal genreHeight = 14;
    const qreal nameHeight = 25;
    const QRectF genreRect(10, art.bottom() - 8 - genreHeight, w - 20, genreHeight);
    const QRectF nameRect(10, genreRect.top() - nameHeight, w - 20, nameHeight);
    drawElidedText(p, nameRect, textFont(19, 900), Qt::white, _view.station.name, Qt::AlignLeft | Qt::AlignBottom);
    drawElidedText(p, genreRect, textFont(10, 500), withOpacity(palette::white, 0.65), _view.station.genre,
                   Qt::AlignLeft | Qt::AlignTop);

    // Bottom strip: two lines, the heart (a child button) and the action chip.
    const QRectF strip = stripRect();
    p.fillRect(strip, withOpacity(palette::deepNight, 0.55));
    const qreal textRight = w - 10 - 2 * kStripButton - 6 - 8;
    const QRectF line1(10, strip.top() + 9, textRight - 10, 18);
    const QRectF line2(10, line1.bottom() + 2, textRight - 10, 16);
    drawElidedText(p, line1, textFont(11.5, _view.firstLine.weight), _view.firstLine.color, _view.firstLine.text);
    drawElidedText(p, line2, textFont(10, _view.secondLine.weight), _view.secondLine.color, _view.secondLine.text);

    const QRectF chip(w - 10 - kStripButton, strip.top() + (kStripHeight - kStripButton) / 2, kStripButton,
                      kStripButton);
    p.setPen(Qt::NoPen);
    p.setBrush(_view.chip.fill);
    p.drawRoundedRect(chip, 10, 10);
    drawIcon(p, chip, _view.chip.icon, 15, _view.chip.color);

    p.restore();
    const FrameView frame = currentFrame();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(frame.border, frame.borderWidth));
    const qreal inset = frame.borderWidth / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    if (showsFocusRing()) paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), kRadius - 2);
}

void StationCard::paintEvent(QPaintEvent *event) {
    if (!_hasView) return;
    paintCache().paint(this, event->region(), [this](QPainter &p) { paintLook(p); });
}

// ---- ExtrasTile --------------------------------------------------------------------------------

ExtrasTile::ExtrasTile(QWidget *parent) : Tappable(parent) {
    setAccessibleName(QStringLiteral("Wetter & mehr"));
    setAccessibleDescription(QStringLiteral("Blitzer, Stau & Infos"));
}

void ExtrasTile::paintEvent(QPaintEvent *event) {
    paintCache().paint(this, event->region(), [this](QPainter &p) { paintLook(p); });
}

void ExtrasTile::paintLook(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, withOpacity(palette::cyan, 0.12));
    fill.setColorAt(1, withOpacity(palette::violet, 0.1));
    p.setBrush(fill);
    p.setPen(QPen(withOpacity(palette::cyan, 0.25), 1));
    p.drawRoundedRect(r, StationCard::kRadius, StationCard::kRadius);

    // Circle, 12, title, 4, subtitle: centred as one block.
    const qreal circle = 54, titleH = 20, subH = 15;
    const qreal block = circle + 12 + titleH + 4 + subH;
    qreal y = (height() - block) / 2;
    const QRectF disc((width() - circle) / 2, y, circle, circle);
    p.setBrush(withOpacity(palette::cyan, 0.15));
    p.setPen(QPen(withOpacity(palette::cyan, 0.4), 1));
    p.drawEllipse(disc);
    drawIcon(p, disc, icons::cloud, 26, QColor::fromRgb(0xFF67E8F9));
    y += circle + 12;
    drawElidedText(p, QRectF(10, y, width() - 20, titleH), textFont(14, 700), Qt::white,
                   QStringLiteral("Wetter & mehr"), Qt::AlignCenter);
    y += titleH + 4;
    drawElidedText(p, QRectF(10, y, width() - 20, subH), textFont(10), withOpacity(palette::white, 0.4),
                   QStringLiteral("Blitzer, Stau & Infos"), Qt::AlignCenter);
    if (showsFocusRing()) paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), StationCard::kRadius - 2);
}

// ---- StationGrid -------------------------------------------------------------------------------

StationGrid::StationGrid(QWidget *parent) : QWidget(parent) {
    _extras = new ExtrasTile(this);
    registerAccessibleRole<StationGrid>(QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Senderliste"));
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // The focused card and its neighbours always exist.
        if (isAncestorOf(old) || isAncestorOf(now)) placeCards(false);
    });
}

StationGrid::~StationGrid() {
    // The cards go after this grid's members: a focused one that goes must not ask for cards.
    disconnect(_focusWatch);
}

StationCard *StationGrid::cardFor(const QString &stationId) const { return _byId.value(stationId, nullptr); }

QRect StationGrid::tileRectOf(const QString &stationId) const {
    const auto it = _indexById.constFind(stationId);
    return it == _indexById.constEnd() || !_laidOut ? QRect() : tileRect(*it);
}

void StationGrid::setStations(const std::vector<Station> &stations, ViewOf viewOf) {
    _viewOf = std::move(viewOf);
    // The order and the index by id are made again only when the ids changed.
    bool sameIds = stations.size() == _stations.size();
    for (std::size_t i = 0; sameIds && i < stations.size(); ++i) sameIds = stations[i].id == _stations[i].id;
    if (sameIds) {
        for (std::size_t i = 0; i < stations.size(); ++i) _stations[i] = stations[i];
    } else {
        _stations.clear();
        _stations.reserve(stations.size());
        _indexById.clear();
        _indexById.reserve(qsizetype(stations.size()));
        for (const Station &station : stations) {
            if (_indexById.contains(station.id)) continue;  // a repeated id keeps its first place only
            _indexById.insert(station.id, static_cast<int>(_stations.size()));
            _stations.push_back(station);
        }
        if (_laidOut) layoutFor(width() - 2 * kGlowMargin);
    }
    updateAccessibleDescription(this, QStringLiteral("%1 Sender").arg(_stations.size()));
    placeCards(true);
}

void StationGrid::setViewport(QWidget *viewport) {
    _viewport = viewport;
    // The viewport's size and the moves of everything between it and the grid (a scroll area moves
    // its content) change what can be seen.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        if (w == viewport) break;
    }
    placeCards(false);
}

bool StationGrid::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        placeCards(false);
    return QWidget::eventFilter(watched, event);
}

void StationGrid::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    placeCards(false);
}

int StationGrid::focusedTile() const {
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) return -1;
    if (focus == _extras || _extras->isAncestorOf(focus)) return stationCount();
    for (const StationCard *card : _cards)
        if (focus == card || card->isAncestorOf(focus)) return _indexById.value(card->view().station.id, -1);
    return -1;
}

QRect StationGrid::tileRect(int index) const {
    const int row = index / _columns;
    const int column = index % _columns;
    const qreal x = kGlowMargin + column * (_tileWidth + kGridSpacing);
    const qreal y = kGlowMargin + row * (_tileHeight + kGridSpacing);
    return QRectF(x, y, _tileWidth, _tileHeight).toRect();
}

std::vector<int> StationGrid::wantedTiles() const {
    const int count = stationCount();
    std::vector<int> wanted;
    if (count == 0 || !_laidOut) return wanted;
    int first = 0;
    int end = count;
    if (_viewport && (_viewport == this || _viewport->isAncestorOf(this))) {
        // The rows the viewport shows, and one more on either side (their glows reach into view,
        // and a scroll by a few lines needs no new card).
        const QRect seen(mapFrom(_viewport, QPoint(0, 0)), _viewport->size());
        const qreal pitch = _tileHeight + kGridSpacing;
        const int rows = (count + 1 + _columns - 1) / _columns;
        const int firstRow = std::max(0, static_cast<int>(std::floor((seen.top() - kGlowMargin) / pitch)) - 1);
        const int lastRow = std::min(rows - 1, static_cast<int>(std::floor((seen.bottom() - kGlowMargin) / pitch)) + 1);
        first = std::min(count, firstRow * _columns);
        end = std::clamp((lastRow + 1) * _columns, first, count);
    }
    // The focused tile and its neighbours, wherever they are: the focus is never taken from a card,
    // and the next and the previous card exist for Tab.
    if (const int focus = focusedTile(); focus >= 0)
        for (int i = std::max(0, focus - 1); i <= std::min(count - 1, focus + 1); ++i)
            if (i < first || i >= end) wanted.push_back(i);
    for (int i = first; i < end; ++i) wanted.push_back(i);
    std::sort(wanted.begin(), wanted.end());
    return wanted;
}

StationCard *StationGrid::makeCard() {
    if (!_spare.empty()) {
        StationCard *card = _spare.back();
        _spare.pop_back();
        return card;
    }
    auto *card = new StationCard(this);
    card->setOnTap([this, card] {
        if (_onCardTap) _onCardTap(card->view().station.id);
    });
    card->setOnHeart([this, card] {
        if (_onHeart) _onHeart(card->view().station.id);
    });
    return card;
}

void StationGrid::placeCards(bool refreshViews) {
    // Hiding a card can move the focus, which asks for the cards again: that waits for this round.
    if (_placing) {
        _placeAgain = true;
        return;
    }
    _placing = true;
    placeCardsNow(refreshViews);
    while (std::exchange(_placeAgain, false)) placeCardsNow(false);
    _placing = false;
}

void StationGrid::placeCardsNow(bool refreshViews) {
    const std::vector<int> wanted = wantedTiles();
    if (wanted == _cardIndex && !refreshViews) return;

    // Cards keep their station where they can (a frame change animates on the same card); the
    // others are reused for the tiles that come.
    QHash<QString, StationCard *> old = std::exchange(_byId, {});
    std::vector<StationCard *> next(wanted.size(), nullptr);
    for (std::size_t i = 0; i < wanted.size(); ++i) next[i] = old.take(_stations[std::size_t(wanted[i])].id);
    for (StationCard *card : std::as_const(old)) _spare.push_back(card);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Station &station = _stations[std::size_t(wanted[i])];
        StationCard *&card = next[i];
        const bool fresh = card == nullptr;
        if (fresh) card = makeCard();
        if (fresh || refreshViews)
            card->setView(_viewOf ? _viewOf(station)
                                  : cardView(station, nullptr, std::nullopt, std::nullopt, PlayState::idle, false));
        card->setGeometry(tileRect(wanted[i]));
        if (card->isHidden()) card->show();
        _byId.insert(station.id, card);
    }
    // Spare cards wait hidden; more than a screenful of them would only hold memory.
    for (StationCard *card : _spare) card->hide();
    while (_spare.size() > std::max<std::size_t>(8, next.size())) {
        _spare.back()->deleteLater();  // it may be the card whose tap led here
        _spare.pop_back();
    }
    const bool orderChanged = next != _cards;
    _cards = std::move(next);
    _cardIndex = wanted;
    if (orderChanged) {
        // Tab order follows the grid, where the grid stands in the window's order (new cards join
        // the end of it): each card, then its heart; the extras tile last.
        std::vector<QWidget *> order;
        order.reserve(_cards.size() * 2 + 1);
        for (StationCard *card : _cards) {
            order.push_back(card);
            order.push_back(card->heartButton());
        }
        order.push_back(_extras);
        placeInTabOrder(this, order);
        _glows.invalidate();
        update();
    }
}

int StationGrid::layoutFor(int width) {
    _columns = gridColumns(width);
    _tileWidth = tileWidth(width);
    _tileHeight = tileHeight(width);
    _laidOut = true;
    const int count = stationCount() + 1;
    bool moved = false;
    const auto place = [&moved](QWidget *tile, const QRect &rect) {
        if (tile->geometry() == rect) return;
        tile->setGeometry(rect);
        moved = true;
    };
    for (std::size_t i = 0; i < _cards.size(); ++i) place(_cards[i], tileRect(_cardIndex[i]));
    place(_extras, tileRect(stationCount()));
    // The same places as before (every status poll lays the grid out again): nothing to paint.
    if (moved) {
        _glows.invalidate();
        update();
    }
    placeCards(false);
    const int rows = (count + _columns - 1) / _columns;
    return static_cast<int>(std::ceil(rows * _tileHeight + std::max(0, rows - 1) * kGridSpacing));
}

void StationGrid::glowsChanged(const QRect &area) {
    _glows.invalidate();
    update(area.adjusted(-24, -24, 24, 24));
}

void StationGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _glows.invalidate();
}

void StationGrid::paintEvent(QPaintEvent *event) {
    // The picture covers the glowing cards with room for their glows, not the whole grid.
    QRect area;
    for (StationCard *card : _cards)
        if (card->currentFrame().glow.alpha() != 0) area |= card->geometry().adjusted(-40, -40, 40, 40);
    if (area.isEmpty()) return;
    _glows.paint(
        this, event->region(), [this](QPainter &p) { paintGlows(p); }, area & rect());
}

void StationGrid::paintGlows(QPainter &p) {
    // The glows of selected and playing cards, around (not under) each card.
    for (StationCard *card : _cards) {
        const FrameView frame = card->currentFrame();
        if (frame.glow.alpha() == 0) continue;
        const QRectF r = card->geometry();
        QPainterPath outside;
        outside.addRect(r.adjusted(-40, -40, 40, 40));
        QPainterPath inside;
        inside.addRoundedRect(r, StationCard::kRadius, StationCard::kRadius);
        p.save();
        p.setClipPath(outside.subtracted(inside), Qt::IntersectClip);
        paintBoxGlow(p, r, StationCard::kRadius, frame.glow, frame.glowBlur, 1);
        p.restore();
    }
}

}  // namespace tamsel
