#include "radio/station_card.h"

#include "radio/station_art.h"
#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/painting.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/keyboard.h"
#include "ui/theme.h"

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
    updateAccessibleName(_heart, view.facts.favourite ? view.station.name + QStringLiteral(" nicht mehr als Favorit")
                                                      : view.station.name + QStringLiteral(" als Favorit merken"));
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

StationGrid::StationGrid(QWidget *parent) : QWidget(parent) { _extras = new ExtrasTile(this); }

StationCard *StationGrid::cardFor(const QString &stationId) const { return _byId.value(stationId, nullptr); }

void StationGrid::setCards(const std::vector<CardView> &views) {
    std::vector<StationCard *> next;
    next.reserve(views.size());
    // The cards of the last call by station id, each taken out as it is reused: a hash, so a grid
    // of thousands of stations is matched in linear time.
    QHash<QString, StationCard *> old = std::exchange(_byId, {});
    _byId.reserve(qsizetype(views.size()));
    bool orderChanged = false;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const QString &id = views[i].station.id;
        if (_byId.contains(id)) continue;  // a repeated id keeps its first card only
        StationCard *card = old.take(id);
        if (!card) {
            card = new StationCard(this);
            card->setOnTap([this, card] {
                if (_onCardTap) _onCardTap(card->view().station.id);
            });
            card->setOnHeart([this, card] {
                if (_onHeart) _onHeart(card->view().station.id);
            });
            card->show();
            orderChanged = true;
        }
        if (next.size() >= _cards.size() || _cards[next.size()] != card) orderChanged = true;
        card->setView(views[i]);
        _byId.insert(id, card);
        next.push_back(card);
    }
    for (StationCard *gone : std::as_const(old)) delete gone;
    if (next.size() != _cards.size()) orderChanged = true;
    _cards = std::move(next);
    if (orderChanged) {
        // Tab order follows the grid, where the grid stands in the window's order (new cards join
        // the end of it): each card, then its heart; the extras tile last.
        std::vector<QWidget *> order;
        for (StationCard *card : _cards) {
            order.push_back(card);
            order.push_back(card->heartButton());
        }
        order.push_back(_extras);
        placeInTabOrder(this, order);
        layoutFor(width() - 2 * kGlowMargin);
    }
}

int StationGrid::layoutFor(int width) {
    _columns = gridColumns(width);
    const qreal tw = tileWidth(width);
    const qreal th = tileHeight(width);
    const int count = static_cast<int>(_cards.size()) + 1;
    bool moved = false;
    for (int i = 0; i < count; ++i) {
        QWidget *tile = i < static_cast<int>(_cards.size()) ? static_cast<QWidget *>(_cards[i]) : _extras;
        const int row = i / _columns;
        const int column = i % _columns;
        const qreal x = kGlowMargin + column * (tw + kGridSpacing);
        const qreal y = kGlowMargin + row * (th + kGridSpacing);
        const QRect place = QRectF(x, y, tw, th).toRect();
        if (tile->geometry() == place) continue;
        tile->setGeometry(place);
        moved = true;
    }
    // The same places as before (every status poll lays the grid out again): nothing to paint.
    if (moved) {
        _glows.invalidate();
        update();
    }
    const int rows = (count + _columns - 1) / _columns;
    return static_cast<int>(std::ceil(rows * th + std::max(0, rows - 1) * kGridSpacing));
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
