/*
 * Shows the selected station at full size, with its art, texts, chips, trend, play controls,
 * volume and recent tracks. The playback binding's callback and the user's volume changes run
 * State::build, which reads the service again, updates the controls and calls layout to place them
 * and note the rectangles that paint draws later. A frame ticker runs the much smaller frame(),
 * which touches just the disc, its shadow and the play button. Play, stop, tuner and volume
 * requests go out through the callbacks in NowPlayingInputs. The widgets must exist before build
 * or frame first runs.
 */
#include "radio/now_playing_sheet.h"

#include "live/live_radio_service.h"
#include "platform/detached.h"
#include "platform/haptics.h"
#include "radio/radio_accessibility.h"
#include "radio/station_art.h"
#include "radio/trend_views.h"
#include "ui/accessibility.h"
#include "ui/bottom_sheet.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/painting.h"
#include "ui/controls/sheet_panel.h"
#include "ui/controls/spinner.h"
#include "ui/controls/tappable.h"
#include "ui/copy_track.h"
#include "ui/dismissible_sheet.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/hold_to_reveal.h"
#include "ui/keyboard.h"
#include "ui/pulse_layer.h"
#include "ui/theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tamsel {

using std::chrono::milliseconds;

// ---- view logic ----------------------------------------------------------------------------------

namespace sheeticons {
inline constexpr char16_t signalBars = 0xE202;  // signal_cellular_alt
inline constexpr char16_t equaliser = 0xE01D;
inline constexpr char16_t speaker = 0xE32D;
inline constexpr char16_t trendingUp = 0xE8E5;
inline constexpr char16_t chevronRight = 0xE5CC;
}  // namespace sheeticons

// Picks one of three cases in order: buffering hides whatever the status says, then a missing
// title falls back to the station's tagline, and only then come two lines, the title and the
// format below it.
std::vector<SheetLine> sheetLines(const Station &station, PlayState playState, const LiveStatus *status) {
    if (playState == PlayState::buffering)
        return {{QStringLiteral("Verbinde mit dem Stream …"), withOpacity(palette::orange, 0.9), 600, 13}};
    const std::optional<QString> display = status ? status->display() : std::nullopt;
    if (!display) return {{tagline(station), withOpacity(palette::white, 0.45), 400, 13}};
    // status cannot be null here: without one, display is empty and the function has already
    // returned.
    const QString label = status->formatLabel();
    return {{*display, Qt::white, 700, 17},
            {label.isEmpty() ? QStringLiteral("Live-Stream") : label, withOpacity(palette::white, 0.45), 400, 11}};
}

// A null status is read as a default LiveStatus, so the first three chips are there from the start
// and only their numbers change when a status arrives.
std::vector<SheetChip> sheetChips(const LiveStatus *status) {
    const LiveStatus none;
    const LiveStatus &s = status ? *status : none;
    std::vector<SheetChip> chips{
        {icons::headphones, QString::number(s.listeners) + QStringLiteral(" Hörer")},
        {sheeticons::signalBars, QString::number(s.bitrate) + QStringLiteral(" kbps")},
        {sheeticons::equaliser, QString::number(s.samplerate) + QStringLiteral(" Hz")},
    };
    // Only exactly two channels get a chip; a mono stream shows nothing in its place. The peak
    // below is left out in the same way while it is 0.
    if (s.channels == 2) chips.push_back({sheeticons::speaker, QStringLiteral("Stereo")});
    if (s.listenersPeak > 0)
        chips.push_back({sheeticons::trendingUp, QStringLiteral("Peak ") + QString::number(s.listenersPeak)});
    return chips;
}

// Clamps before rounding, so 0.254 gives "25%" and 1.3 gives "100%". The slider's accessible
// description uses the same text as the label beside it.
QString volumePercentText(double volume) {
    return QString::number(std::lround(std::clamp(volume, 0.0, 1.0) * 100)) + QStringLiteral("%");
}

// Copies at most kSheetHistoryRows entries from the front of the list; a shorter or empty history
// is returned whole.
std::vector<TrackPlay> sheetHistory(const std::vector<TrackPlay> &history) {
    const size_t n = std::min(history.size(), kSheetHistoryRows);
    return {history.begin(), history.begin() + static_cast<std::ptrdiff_t>(n)};
}

// A triangle wave with a period of 4 s: it rises from 0 to 1 in two seconds and falls back in the
// next two, so 1000 ms and 3000 ms both give 0.5.
double glowAt(milliseconds elapsed) {
    // The remainder of a negative number is negative in C++, so 4000 is added and the remainder
    // taken again: -500 becomes 3500, which gives 0.25.
    const qint64 ms = ((elapsed.count() % 4000) + 4000) % 4000;
    return ms <= 2000 ? ms / 2000.0 : (4000 - ms) / 2000.0;
}

// g matters only while playing, where it moves the shadow's opacity from 0.5 to 0.75. The paused
// look is constant, so frames of a paused sheet ask for no new shadow.
DiscLook discLook(bool playing, double g) {
    if (playing) return {true, 0.5 + 0.25 * g, 40, 4, 1.0};
    return {false, 0.4, 24, 0, 0.75};
}

// While playing, the blur runs from 18 to 32 as g goes from 0 to 1. SheetPlayButton sizes its
// margin for that upper end, so a larger blur here needs a larger margin there.
PlayGlow sheetPlayGlow(bool playing, double g) {
    if (playing) return {true, 0.4 + 0.3 * g, 18 + 14 * g};
    return {false, 0.45, 22};
}

void ArtPhase::start(milliseconds now) {
    // A second start keeps the first start time. build calls this on each run while sound plays,
    // and resetting _since would throw the art back to _base each time.
    if (_running) return;
    _running = true;
    _since = now;
}

void ArtPhase::stop(milliseconds now) {
    if (!_running) return;
    // The phase has to be read while _running is still true, as value() returns the old _base once
    // it is false and the art would jump back.
    _base = value(now);
    _running = false;
}

// The phase as a fraction of one cycle, in [0, 1). With _base 0.75 and half a cycle gone the sum
// is 1.25, and taking off its floor leaves 0.25.
double ArtPhase::value(milliseconds now) const {
    if (!_running) return _base;
    const double v = _base + (now - _since).count() / static_cast<double>(kCycle.count());
    return v - std::floor(v);
}

// ---- parts of the sheet --------------------------------------------------------------------------

namespace {

constexpr QRgb kButtonFill = 0xFF2A2A5E;
constexpr int kSide = 22;      // content margin left and right
constexpr int kPanelTop = 28;  // the handle's strip at the top of the content, which scrolls over it
constexpr int kBottom = 26;
constexpr int kDisc = 210;
constexpr int kDiscRadius = 42;
constexpr int kPlay = 64;
constexpr int kIconButton = 48;
constexpr int kChipHeight = 26;
constexpr int kChipGap = 8;
// Padding, label row, gap, sparkline, padding. TrendCard::resizeEvent places the sparkline at 12 +
// 18 + 8 from the top, so the two sums must change together.
constexpr int kTrendCardHeight = 12 + 18 + 8 + Sparkline::kHeight + 12;
constexpr int kHistoryRow = 28;
constexpr int kScrollBar = 8;
const QString kHint = QStringLiteral("Tipp: Halte die Scheibe gedrückt …");

// Shadows and glows as pictures. What one open sheet uses: the play button's glow breathes through
// 15 blur radii (1.6 MB in all) and the disc has two looks (0.9 MB); the rest of the budget keeps
// the disc shadows of a few stations played before.
ShadowPictures &shadows() {
    // Created on first use and shared by all sheets, so a sheet opened again finds the pictures
    // that are still within the budget.
    static ShadowPictures cache(4 * 1024 * 1024);
    return cache;
}

// The disc's shadow, behind the disc: the only part under the disc that changes per frame.
class DiscShadow : public QWidget {
public:
    explicit DiscShadow(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Room for the larger of the two disc looks, so that switching between playing and paused
        // neither cuts the shadow off nor changes the widget's size.
        const int m = std::max(shadowMargin(40, 4), shadowMargin(24, 0));
        setFixedSize(kDisc + 2 * m, kDisc + 2 * m);
    }
    void setLook(DiscLook look, QRgb primary) {
        // The breathing opacity in steps the eye can tell apart (1/255): a repaint only per step.
        look.shadowOpacity = std::round(look.shadowOpacity * 255) / 255;
        // With the opacity rounded, a half breath from 0.5 to 0.75 passes through about 64
        // distinct values, so ticks between two of them end here without a repaint.
        if (look == _look && primary == _primary) return;
        _look = look;
        _primary = primary;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QRgb colour = _look.coloured ? (_primary | 0xFF000000) : palette::black;
        // The opacity is not part of the request but is set on the painter below. One picture
        // therefore serves the whole breath, and only a new colour, blur or spread needs another.
        const QImage pic = shadows().get(QSizeF(kDisc, kDisc), kDiscRadius, QColor::fromRgba(colour), _look.shadowBlur,
                                         _look.shadowSpread);
        p.setOpacity(_look.shadowOpacity);
        p.drawImage(QPointF((width() - pic.width()) / 2.0, (height() - pic.height()) / 2.0), pic);
    }

private:
    DiscLook _look;
    QRgb _primary = 0;
};

// Paints of the disc, for the painting benchmark: with TAMSEL_FRAME_STATS set, the sheet writes
// the disc's frames per second to the debug output every 10 s.
int discPaints = 0;

// The station's art in its rounded square, with the favourite button and the LIVE badge on it.
class Disc : public QWidget {
public:
    explicit Disc(QWidget *parent = nullptr) : QWidget(parent) {
        setFixedSize(kDisc, kDisc);
        heart = new IconButton(34, 11, this);
        heart->setCheckable(true);
        heart->move(12, 12);
        dot = new PulsingDot(QColor::fromRgba(palette::liveGreen), 5, this);
        dot->hide();
    }
    // Takes the art for one frame. The new painter replaces the old one only when a repaint is
    // due, so the comparison is against what was last shown and small phase steps add up instead
    // of being dropped one by one.
    void setArt(const StationArt &art, double phase, double intensity) {
        const StationArtPainter next(art, phase, intensity);
        if (_painter && !next.shouldRepaint(*_painter)) return;
        _painter = next;
        update();
    }
    void setBadge(bool playing, const QString &stationName) {
        const QString text = playing ? QStringLiteral("LIVE") : stationName.toUpper();
        if (text == _badgeText && playing == _live) return;
        _badgeText = text;
        _live = playing;
        dot->setVisible(playing);
        // placeBadge reads _badgeText, _live and the dot, so all of them must be set before it
        // runs.
        placeBadge();
        update();
    }

    IconButton *heart;
    PulsingDot *dot;

protected:
    void paintEvent(QPaintEvent *) override {
        ++discPaints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The art goes into a picture of the disc's size whose corners are then cut round, and the
        // picture is drawn as it is, a plain copy: a rounded square with the art as its brush would
        // be a large antialiased fill, handed to the painting threads in pieces, and that hand-over
        // costs more per frame than the painting itself.
        const qreal dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        // The two pictures are kept between frames and made again only when the widget's size or
        // the screen's scale changes, for example when the window moves to a screen with another
        // pixel ratio.
        if (_art.size() != pixels || _art.devicePixelRatio() != dpr) {
            _art = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            _art.setDevicePixelRatio(dpr);
            _corners = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            _corners.setDevicePixelRatio(dpr);
            _corners.fill(Qt::transparent);
            // This painter lives only in this block, so it has finished with _corners before the
            // picture is read below.
            QPainter mask(&_corners);
            mask.setRenderHint(QPainter::Antialiasing);
            mask.setPen(Qt::NoPen);
            mask.setBrush(Qt::white);
            mask.drawRoundedRect(QRectF(rect()), kDiscRadius, kDiscRadius);
        }
        // The pattern's strokes change every frame, and every long one would be handed over in
        // pieces as well: the whole picture is painted on one of those threads instead.
        const QSizeF logical(size());
        // The function passed in uses locals by reference and _art is drawn right after, so the
        // code relies on this call returning only once the painting is done.
        paintOnPoolThread([&] {
            // The picture still holds the last frame, and the corners cut out of it must start
            // transparent again.
            _art.fill(Qt::transparent);
            QPainter art(&_art);
            if (_painter) _layers.paint(art, *_painter, logical, dpr);
            // Only the four corner squares differ from full cover.
            art.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            // One more than the radius, so the squares surely contain the whole antialiased arc.
            const qreal r = kDiscRadius + 1;
            for (const QPointF corner :
                 {QPointF(0, 0), QPointF(logical.width() - r, 0), QPointF(0, logical.height() - r),
                  QPointF(logical.width() - r, logical.height() - r)}) {
                const QRectF square(corner, QSizeF(r, r));
                // The target is in logical units, but the source rectangle is in the picture's own
                // pixels, hence the factor: at a ratio of 2, a 43 wide corner reads 86 pixels.
                art.drawImage(square, _corners, QRectF(square.topLeft() * dpr, square.size() * dpr));
            }
        });
        p.drawImage(QPointF(0, 0), _art);
        // The badge.
        const QRectF badge = _badge;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette::black, 0.45));
        p.drawRoundedRect(badge, 12, 12);
        const qreal textLeft = _live ? dot->geometry().right() + 2 : badge.left() + 10;
        p.setFont(textFont(9, 800, 1.5));
        p.setPen(Qt::white);
        p.drawText(QRectF(textLeft, badge.top(), badge.right() - 10 - textLeft + 2, badge.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, _badgeText);
    }

private:
    // Sizes the badge from its text and pins it 12 from the right edge, so it grows to the left.
    // The font must be the one paintEvent uses, or the text no longer fits its box.
    void placeBadge() {
        const QFontMetricsF m(textFont(9, 800, 1.5));
        // The text gets at most 210 - 34 - 12 - 12 - 8 - 30 = 114. A long station name then makes
        // a badge 134 wide that starts at 64, clear of the favourite button, which ends at 46.
        const qreal textW = std::min<qreal>(m.horizontalAdvance(_badgeText) + 2, kDisc - 34 - 12 - 12 - 8 - 30);
        const qreal dotW = _live ? dot->width() + 2 : 0;
        const qreal w = 10 + dotW + textW + 10;
        _badge = QRectF(kDisc - 12 - w, 12, w, 24);
        if (_live)
            dot->move(static_cast<int>(_badge.left() + 8), static_cast<int>(_badge.center().y() - dot->height() / 2.0));
    }

    // Empty until the first setArt; a paint before that leaves the picture transparent and draws
    // just the badge.
    std::optional<StationArtPainter> _painter;
    StationArtLayers _layers;  // the art's background and shade, made once per station and look
    QImage _art;
    QImage _corners;  // the rounded square's cover, for cutting the art's corners
    QString _badgeText;
    bool _live = false;
    QRectF _badge;
};

// The big round play button with its breathing glow; a spinner while buffering.
class SheetPlayButton : public Tappable {
public:
    static constexpr milliseconds kChange{250};

    explicit SheetPlayButton(QWidget *parent) : Tappable(parent) {
        // 32 and 2 are the largest blur and the spread of the glow drawn below. The widget is
        // larger than the visible circle by this margin on each side, which hitTest and
        // State::layout allow for.
        const int m = shadowMargin(32, 2);
        setFixedSize(kPlay + 2 * m, kPlay + 2 * m);
        _spinner = new Spinner(18, 2, Qt::white, this);
        _spinner->move((width() - 18) / 2, (height() - 18) / 2);
        _spinner->hide();
        _change = new FrameTicker(this, [this](milliseconds e) {
            _k = std::min(1.0, e.count() / double(kChange.count()));
            if (_k >= 1) _change->stop();
            update();
        });
        setAccessibleName(QStringLiteral("Abspielen"));
    }
    // The first call sets the look at once; later ones fade between violet and pink over kChange,
    // but only when playing changes and the button can be seen. A change of buffering alone swaps
    // the icon for the spinner without a fade.
    void setState(bool buffering, bool playing) {
        if (_hasState && buffering == _buffering && playing == _playing) return;
        if (_hasState && playing != _playing && isVisible()) {
            // Has to be read before _k and _playing change, as pink() depends on both. A pause 100
            // ms into the fade to pink then starts from 0.4 and runs back to 0 without a jump.
            _fromPink = pink();
            _k = 0;
            _change->start();
        }
        _hasState = true;
        _buffering = buffering;
        _playing = playing;
        _spinner->setVisible(buffering);
        updateAccessibleName(this, playing || buffering ? QStringLiteral("Pause") : QStringLiteral("Abspielen"));
        update();
    }
    void setGlow(double g) {
        // Repaint only when the glow visibly changes: its opacity by a step of 1/255 or its blur
        // by a pixel (paused: never).
        const auto seen = [this](double x) {
            const PlayGlow glow = sheetPlayGlow(_playing, x);
            return std::make_pair(std::lround(glow.opacity * 255), std::lround(glow.blur));
        };
        if (seen(g) == seen(_g)) return;
        // _g is stored only when the glow is repainted, so it stays the value last shown and slow
        // changes add up until they make a visible step.
        _g = g;
        update();
    }
    bool playing() const { return _playing; }

protected:
    // The share of pink in the fill, from 0 for violet to 1 for pink. It runs from _fromPink to
    // the target as _k goes from 0 to 1, and equals the target whenever no fade is under way.
    double pink() const {
        const double target = _playing ? 1 : 0;
        return _fromPink + (target - _fromPink) * _k;
    }
    // Only the circle itself, 64 across, takes clicks; the glow margin around it, which reaches
    // under the neighbouring buttons, does not.
    bool hitTest(const QPointF &pos) const override {
        const QPointF d = pos - QPointF(width() / 2.0, height() / 2.0);
        return d.x() * d.x() + d.y() * d.y() <= (kPlay / 2.0) * (kPlay / 2.0);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((width() - kPlay) / 2.0, (height() - kPlay) / 2.0, kPlay, kPlay);
        const PlayGlow glow = sheetPlayGlow(_playing, _g);
        const QImage pic = shadows().get(QSizeF(kPlay, kPlay), kPlay / 2,
                                         QColor::fromRgba(glow.pink ? palette::pink : palette::violet), glow.blur, 2);
        p.setOpacity(glow.opacity);
        p.drawImage(QPointF((width() - pic.width()) / 2.0, (height() - pic.height()) / 2.0), pic);
        // The glow's opacity must be undone here, or the circle and its icon would be drawn
        // see-through and breathe with it.
        p.setOpacity(1);
        const double k = pink();
        const auto mix = [k](QRgb a, QRgb b) { return mixColours(QColor::fromRgba(a), QColor::fromRgba(b), k); };
        QLinearGradient fill(circle.topLeft(), circle.topRight());
        fill.setColorAt(0, mix(palette::violet, palette::pink));
        fill.setColorAt(1, mix(palette::lightViolet, palette::lightPink));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        // While buffering, the spinner child sits at the middle of the circle, so the icon is left
        // out.
        if (!_buffering) drawIcon(p, circle, _playing ? icons::pause : icons::playArrow, 34, Qt::white);
        if (showsFocusRing()) paintFocusRing(p, circle.adjusted(-3, -3, 3, 3), kPlay / 2.0 + 3);
    }

private:
    Spinner *_spinner;
    FrameTicker *_change;
    // False until the first setState, so that call is never taken for a repeat even if both its
    // flags are false.
    bool _hasState = false;
    bool _buffering = false;
    bool _playing = false;
    double _fromPink = 0;
    double _k = 1;
    double _g = 0.5;
};

// The trend card: a label with a chevron over the sparkline; a tap opens the table.
class TrendCard : public Tappable {
public:
    explicit TrendCard(QWidget *parent) : Tappable(parent) {
        setFixedHeight(kTrendCardHeight);
        spark = new Sparkline({}, Qt::white, this);
        setAccessibleName(QStringLiteral("Hörer-Trend als Tabelle öffnen"));
    }
    // The colour is kept for the card's border as well, so the card and its sparkline match the
    // station's art.
    void setTrend(const std::vector<ListenerSample> &samples, QColor colour) {
        _colour = colour;
        spark->setSamples(samples, colour);
        update();
    }
    Sparkline *spark;

protected:
    void resizeEvent(QResizeEvent *e) override {
        Tappable::resizeEvent(e);
        spark->setGeometry(12, 12 + 18 + 8, width() - 24, Sparkline::kHeight);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the border, one pixel wide, lies wholly within the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(withOpacity(palette::white, 0.04));
        p.setPen(QPen(withOpacity(_colour, 0.2), 1));
        p.drawRoundedRect(box, 14, 14);
        const QRectF row(12, 12, width() - 24, 18);
        drawElidedText(p, row, textFont(9, 700, 2), withOpacity(palette::white, 0.35), QStringLiteral("HÖRER-TREND"));
        drawIcon(p, QRectF(row.right() - 18, row.top(), 18, row.height()), sheeticons::chevronRight, 16,
                 withOpacity(palette::white, 0.3));
        if (showsFocusRing()) paintFocusRing(p, QRectF(rect()), 14);
    }

private:
    QColor _colour = Qt::white;
};

// The volume slider: violet active track and thumb, faint inactive track, a violet halo while
// pressed. Its value is the volume in per cent (what a screen reader reads); arrow keys move it by
// 5, Page Up and Down by 10.
class VolumeSlider : public QSlider {
public:
    static constexpr int kScale = 100;
    explicit VolumeSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {
        setRange(0, kScale);
        setSingleStep(5);
        setPageStep(10);
        setFixedHeight(32);
        // StrongFocus takes focus by Tab and by click but not by the wheel. wheelEvent depends on
        // this: if the wheel could bring focus, scrolling over the slider would start to change
        // the volume.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Lautstärke"));
    }
    double fraction() const { return value() / double(kScale); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // setValueAt uses the same padding to turn a pointer position into a value; with different
        // numbers the thumb would not land under the pointer.
        const qreal pad = 12;
        const qreal y = height() / 2.0;
        const qreal x0 = pad;
        const qreal x1 = width() - pad;
        const qreal x = x0 + (x1 - x0) * fraction();
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette::white, 0.1));
        p.drawRoundedRect(QRectF(x0, y - 2, x1 - x0, 4), 2, 2);
        p.setBrush(QColor::fromRgba(palette::violet));
        p.drawRoundedRect(QRectF(x0, y - 2, x - x0, 4), 2, 2);
        if (isSliderDown()) {
            p.setBrush(withOpacity(palette::violet, 0.2));
            p.drawEllipse(QPointF(x, y), 16, 16);
        }
        p.setBrush(QColor::fromRgba(palette::violet));
        p.drawEllipse(QPointF(x, y), 8, 8);
        if (focusVisible(this)) paintFocusRing(p, QRectF(x - 12, y - 12, 24, 24), 12);
    }
    void mousePressEvent(QMouseEvent *e) override {
        // A press anywhere on the track moves the thumb there and starts a drag.
        if (e->button() == Qt::LeftButton) {
            // Marks the drag, which mouseMoveEvent and mouseReleaseEvent check for, before the
            // value changes and its listeners run.
            setSliderDown(true);
            setValueAt(e->position().x());
            e->accept();
            return;
        }
        QSlider::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (isSliderDown()) {
            setValueAt(e->position().x());
            e->accept();
            return;
        }
        QSlider::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && isSliderDown()) {
            setSliderDown(false);
            // Letting go changes no value, so the repaint that takes the halo away has to be asked
            // for.
            update();
            e->accept();
            return;
        }
        QSlider::mouseReleaseEvent(e);
    }
    // The wheel scrolls the sheet while the slider passes under the pointer; it turns the volume
    // only once the listener has put the focus on the slider.
    void wheelEvent(QWheelEvent *e) override {
        // An ignored event goes on to the parent widget, and so reaches the scroll area.
        if (!hasFocus()) {
            e->ignore();
            return;
        }
        QSlider::wheelEvent(e);
    }

private:
    // Maps a position in the widget to a whole per cent: in a slider 224 wide, 112 gives (112 -
    // 12) / 200 = 0.5, so 50. Positions beyond the track's ends clamp to 0 or 100, and the lower
    // bound of 1 avoids a division by zero in a very narrow slider.
    void setValueAt(qreal px) {
        const qreal pad = 12;
        const double f = std::clamp((px - pad) / std::max<qreal>(1, width() - 2 * pad), 0.0, 1.0);
        setValue(static_cast<int>(std::lround(f * kScale)));
    }
};

// One text that layout has placed, in the content's coordinates, with all that paint needs to draw
// it.
struct Placed {
    QRectF rect;
    QString text;
    QFont font;
    QColor colour;
    // Qt::TextWordWrap among the flags also decides how the text is drawn: with it in several
    // lines, without it in one line that is shortened to fit.
    int flags = Qt::AlignCenter;
};

}  // namespace

// ---- the sheet's state ---------------------------------------------------------------------------

// The scrolling content: paints the texts, chips and boxes, and holds the controls. It paints its
// whole area opaque, so per-frame repaints of the disc and the play button stop here.
class SheetContent : public QWidget {
public:
    // The attribute tells Qt that the widget covers its own area, so nothing beneath is drawn
    // first. paintEvent must therefore fill the whole dirty rectangle before anything else.
    SheetContent() { setAttribute(Qt::WA_OpaquePaintEvent); }
    std::function<void(QPainter &, const QRect &)> painter;
    std::function<int(int)> heightFor;

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        p.fillRect(event->rect(), QColor::fromRgba(kSheetFill));
        if (painter) painter(p, event->rect());
    }
};

// All that one sheet holds: what build read from the service, the rectangles layout made from it,
// and the widgets. The widget pointers are null until the NowPlayingSheet constructor sets them,
// and build, frame and layout use them unchecked.
struct NowPlayingSheet::State {
    NowPlayingSheet *q;
    NowPlayingInputs in;
    PlaybackBinding playback;
    VolumeState _vol;  // volume and the sheet's own last volume (1.0 at first)
    ArtPhase _artC;
    FrameTicker *_frames = nullptr;  // the art and glow time base; runs from the first build
    TimerHandle frameStats;          // TAMSEL_FRAME_STATS only
    double _glow = 0;
    // Set at the start of the sheet's destructor; build checks it, so late callbacks do not touch
    // widgets that are going away.
    bool _closed = false;

    QScrollArea *scroll = nullptr;
    SheetContent *content = nullptr;
    DiscShadow *shadow = nullptr;
    Disc *disc = nullptr;
    HoldToReveal *hold = nullptr;
    TrendCard *trend = nullptr;
    IconButton *stop = nullptr;
    SheetPlayButton *play = nullptr;
    IconButton *mute = nullptr;
    VolumeSlider *slider = nullptr;
    // Copy buttons by history row. The list only grows: build hides the buttons it does not need
    // and uses them again when the history gets longer.
    std::vector<IconButton *> copies;

    // What build decided, for layout and painting.
    std::optional<Station> station;
    std::optional<LiveStatus> status;
    StationArt art;
    std::vector<SheetLine> lines;
    std::vector<SheetChip> chips;
    std::vector<ListenerSample> trendSamples;
    std::vector<TrackPlay> history;
    std::vector<Placed> texts;
    std::vector<std::pair<QRectF, SheetChip>> chipRects;
    QRectF historyBox;
    std::vector<QRectF> historyRows;
    int contentHeight = 0;
    // The height last announced through updateGeometry; -1 matches no real height, so the first
    // layout is always announced.
    int _reportedHeight = -1;
    // Stays -1 until the first resize, and contentWidth uses the sheet's own width until then.
    int _laidOutWidth = -1;  // the content's width at the last resize (less the scroll bar's)
    // True only while build moves the slider itself, so that onSlider can tell this from the
    // listener's hand.
    bool settingSlider = false;

    State(NowPlayingSheet *sheet, LiveRadioService &service, AudioLink audio, NowPlayingInputs inputs)
        : q(sheet),
          in(std::move(inputs)),
          playback(service, std::move(audio), ReportMapping::reportOnly, sheet, [this] { build(); }) {
        _vol.volume = std::clamp(in.initialVolume, 0.0, 1.0);
        _vol.lastVolume = 1.0;
    }

    PlayState playState() const { return playback.playState(); }
    int contentWidth() const { return _laidOutWidth >= 0 ? _laidOutWidth : q->width(); }

    // Brings the whole sheet up to date from the service and the play state; it can be run at any
    // time and as often as needed. Texts and chips are stored here but get their places in layout,
    // so layout and a repaint must follow.
    void build() {
        if (_closed) return;
        playback.follow();
        LiveRadioService &svc = playback.service();
        station = svc.selected();
        status = station ? svc.statusOf(station->id) : std::nullopt;
        const PlayState ps = playState();
        const bool playing = ps == PlayState::playing;

        // The art moves only while sound plays and resumes where it stopped.
        if (playing)
            _artC.start(svc.clock().monotonic());
        else
            _artC.stop(svc.clock().monotonic());

        const bool has = station.has_value();
        // These controls make sense only with a station. The trend card and the copy buttons also
        // depend on their data and are handled on their own.
        for (QWidget *w : std::initializer_list<QWidget *>{shadow, hold, stop, play, mute, slider}) w->setVisible(has);
        if (!has) {
            trend->hide();
            for (auto *c : copies) c->hide();
            lines.clear();
            chips.clear();
            history.clear();
            layout(contentWidth());
            content->update();
            return;
        }
        art = StationArt::of(station->id);
        lines = sheetLines(*station, ps, status ? &*status : nullptr);
        chips = sheetChips(status ? &*status : nullptr);
        trendSamples = svc.trendOf(station->id);
        history = sheetHistory(svc.historyOf(station->id));

        // Favourite and badge.
        const bool fav = svc.isFavourite(station->id);
        disc->heart->setLook({fav ? icons::favorite : icons::favoriteBorder, 18,
                              fav ? QColor::fromRgba(palette::pink) : withOpacity(palette::white, 0.7),
                              withOpacity(palette::black, 0.4), withOpacity(palette::white, 0.15)});
        disc->heart->setChecked(fav);
        updateAccessibleName(disc->heart, favouriteToggleName(station->name));
        disc->setBadge(playing, station->name);
        updateAccessibleName(hold, station->name + QStringLiteral(" – Scheibe"));
        updateAccessibleDescription(hold, kHint);

        // Controls.
        stop->setLook(
            {icons::stop, 22, withOpacity(palette::white, 0.54), withOpacity(kButtonFill, 0.5), Qt::transparent});
        // Muted is not a state of its own but follows from the volume, so dragging the slider down
        // to 0 shows the muted look as well.
        const bool muted = _vol.volume <= 0;
        mute->setLook({muted ? icons::volumeOff : icons::volumeUp, 22,
                       muted ? QColor::fromRgba(palette::red) : withOpacity(palette::white, 0.54),
                       withOpacity(kButtonFill, 0.5), Qt::transparent});
        mute->setChecked(muted);
        updateAccessibleName(mute, kMuteToggleName);
        play->setState(ps == PlayState::buffering, playing);
        // setValue emits valueChanged, which leads to onSlider. Without the flag that would call
        // build again, report a volume nobody chose and round the real one: 0.333 puts the slider
        // at 33 and would come back as 0.33.
        settingSlider = true;
        slider->setValue(static_cast<int>(std::lround(_vol.volume * VolumeSlider::kScale)));
        settingSlider = false;
        updateAccessibleDescription(slider, volumePercentText(_vol.volume));

        trend->setVisible(!trendSamples.empty());
        trend->setTrend(trendSamples, art.primary);

        while (copies.size() < history.size()) {
            auto *b = new IconButton(28, 14, content);
            const size_t i = copies.size();
            b->setLook({icons::contentCopy, 15, withOpacity(palette::white, 0.38), Qt::transparent, Qt::transparent});
            // The button remembers its row, not the track, and looks the track up when tapped, so
            // a reused button copies what its row shows now. The check covers a row that no longer
            // exists.
            b->setOnTap([this, i] {
                if (i < history.size()) copyTrack(q, history[i].shareText());
            });
            copies.push_back(b);
        }
        // Also needed for new buttons: a child added to a widget that is already on screen stays
        // hidden until it is shown explicitly.
        for (size_t i = 0; i < copies.size(); ++i) {
            copies[i]->setVisible(i < history.size());
            if (i < history.size())
                updateAccessibleName(copies[i], QStringLiteral("Titel kopieren: ") + history[i].label());
        }
        updateAccessibleName(q, station->name);

        // Hands the new art and glow to the disc and the play button at once, rather than waiting
        // for a tick that does not come while the sheet cannot be seen.
        frame();
        layout(contentWidth());
        // layout may leave all sizes as they were, in which case nothing else would repaint the
        // changed texts.
        content->update();
    }

    // One frame of the time bases: only the disc, its shadow and the play button change.
    void frame() {
        if (!station) return;
        const bool playing = playState() == PlayState::playing;
        const double g = glowFactor(_glow);
        const DiscLook look = discLook(playing, g);
        shadow->setLook(look, art.primary.rgb());
        // The phase comes from the clock, not from a count of ticks, so skipped frames make the
        // art coarser but not slower.
        disc->setArt(art, _artC.value(playback.service().clock().monotonic()), look.intensity);
        play->setGlow(g);
    }

    // Lays out the content for the sheet's width; returns the content's height.
    int layout(int sheetWidth) {
        const int w = std::max(0, sheetWidth);
        const qreal inner = std::max(0, w - 2 * kSide);
        texts.clear();
        chipRects.clear();
        historyRows.clear();
        historyBox = {};
        // The handle's strip is the content's top, so the disc's glow reaches up to the sheet's edge.
        qreal y = kPanelTop + 4;
        if (!station) {
            // With no station only the top strip and the bottom margin are left: 28 + 4 + 26 = 58.
            contentHeight = static_cast<int>(y + kBottom);
            if (content->size() != QSize(w, contentHeight)) content->setFixedSize(w, contentHeight);
            // Announced only on a change. updateGeometry makes the surrounding layout ask for the
            // height again, which leads back into this function.
            if (contentHeight != _reportedHeight) {
                _reportedHeight = contentHeight;
                q->updateGeometry();
            }
            return contentHeight;
        }
        const qreal cx = w / 2.0;
        hold->move(static_cast<int>(cx - kDisc / 2.0), static_cast<int>(y));
        // Centred on the disc's centre, since the shadow widget is larger than the disc by its
        // margin on each side.
        shadow->move(static_cast<int>(cx - shadow->width() / 2.0),
                     static_cast<int>(y + kDisc / 2.0 - shadow->height() / 2.0));
        y += kDisc + 20;

        // Measures a text at the content's width, stores it at y and moves y below it. The 10000
        // only leaves the measurement enough height to wrap in.
        const auto addText = [&](const QString &text, const QFont &font, const QColor &colour, bool wrap) {
            const QFontMetricsF m(font);
            const QRectF r = wrap
                                 ? m.boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWordWrap | Qt::AlignHCenter, text)
                                 : QRectF(0, 0, inner, m.height());
            // At least one line high, so an empty text, such as a missing genre, still keeps its
            // line and what follows does not move up.
            const QRectF at(kSide, y, inner, std::max(m.height(), r.height()));
            texts.push_back(
                {at, text, font, colour,
                 static_cast<int>(Qt::AlignHCenter | Qt::AlignTop) | (wrap ? static_cast<int>(Qt::TextWordWrap) : 0)});
            y += at.height();
        };
        addText(station->name, textFont(26, 900), Qt::white, true);
        addText(station->genre, textFont(13), withOpacity(palette::white, 0.5), true);
        y += 14;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) y += 4;
            addText(lines[i].text, textFont(lines[i].size, lines[i].weight), lines[i].color, true);
        }

        // Chips: centred rows, 8 apart.
        y += 16;
        {
            // Must be the font paint uses for the chips, as their widths are measured with it.
            const QFont f = textFont(11, 600);
            const QFontMetricsF m(f);
            std::vector<std::vector<std::pair<qreal, SheetChip>>> rows(1);
            qreal rowW = 0;
            for (const SheetChip &c : chips) {
                const qreal cw = 10 + 13 + 5 + m.horizontalAdvance(c.text) + 10;
                // Starts a new row when the chip and its gap no longer fit. With 200 to fill and
                // chips of 80, 70 and 60, the first two take 158; the third would make 226 and
                // moves down. The first chip of a row is always accepted, however wide, so no row
                // stays empty.
                if (!rows.back().empty() && rowW + kChipGap + cw > inner) {
                    rows.emplace_back();
                    rowW = 0;
                }
                // Has to come before the push below, because an empty row is how the first chip is
                // known to need no gap.
                rowW += (rows.back().empty() ? 0 : kChipGap) + cw;
                rows.back().push_back({cw, c});
            }
            for (size_t r = 0; r < rows.size(); ++r) {
                qreal total = 0;
                for (const auto &[cw, c] : rows[r]) total += cw;
                // There is one gap fewer than there are chips. The size is unsigned, so 0 - 1
                // would wrap to a huge number; hence the check.
                total += kChipGap * static_cast<qreal>(rows[r].size() > 0 ? rows[r].size() - 1 : 0);
                qreal x = cx - total / 2;
                for (const auto &[cw, c] : rows[r]) {
                    chipRects.push_back({QRectF(x, y, cw, kChipHeight), c});
                    x += cw + kChipGap;
                }
                y += kChipHeight + (r + 1 < rows.size() ? kChipGap : 0);
            }
        }

        if (!trendSamples.empty()) {
            y += 16;
            trend->setGeometry(kSide, static_cast<int>(y), static_cast<int>(inner), kTrendCardHeight);
            y += kTrendCardHeight;
        }

        // Controls: stop, 18, play, 18, mute.
        y += 20;
        const qreal rowMid = y + kPlay / 2.0;
        // Centred by its own full size, glow margin included, while y below moves on by the
        // circle's 64 only. The glow thus spreads over the space around it without pushing
        // anything away.
        play->move(static_cast<int>(cx - play->width() / 2.0), static_cast<int>(rowMid - play->height() / 2.0));
        // Measured from the visible circle: at a width of 400 the circle covers 168 to 232, stop
        // covers 102 to 150 and mute starts at 250, which leaves 18 on both sides.
        stop->move(static_cast<int>(cx - kPlay / 2.0 - 18 - kIconButton), static_cast<int>(rowMid - kIconButton / 2.0));
        mute->move(static_cast<int>(cx + kPlay / 2.0 + 18), static_cast<int>(rowMid - kIconButton / 2.0));
        y += kPlay;

        // Volume row: the slider and the per-cent text in a field 40 wide.
        y += 14;
        slider->setGeometry(kSide, static_cast<int>(y), static_cast<int>(std::max<qreal>(0, inner - 40)), 32);
        texts.push_back({QRectF(kSide + inner - 40, y, 40, 32), volumePercentText(_vol.volume), textFont(12),
                         withOpacity(palette::white, 0.5), Qt::AlignRight | Qt::AlignVCenter});
        y += 32;

        y += 22;
        if (!history.empty()) {
            const qreal top = y;
            y += 14;
            texts.push_back({QRectF(kSide + 14, y, inner - 28, 14), QStringLiteral("ZULETZT GEHÖRT"),
                             textFont(10, 700, 2), withOpacity(palette::white, 0.54),
                             Qt::AlignLeft | Qt::AlignVCenter});
            y += 14 + 10;
            for (size_t i = 0; i < history.size(); ++i) {
                const QRectF row(kSide + 14, y, inner - 28, kHistoryRow);
                historyRows.push_back(row);
                // copies has a button for each history row here, because build adds the missing
                // ones before it calls layout. The 15 wide icon leaves 13 spare in its 28 wide
                // button, so a shift of 6 brings the icon, not the button's edge, about level with
                // the row's end.
                copies[i]->move(static_cast<int>(row.right() - 28 + 6), static_cast<int>(row.center().y() - 14));
                y += kHistoryRow;
            }
            y += 14;
            // The box can be set only now that its end is known. With three rows it is 14 + 14 +
            // 10 + 3 * 28 + 14 = 136 high.
            historyBox = QRectF(kSide, top, inner, y - top);
            y += 8;
        } else {
            y += 0;
        }
        texts.push_back({QRectF(kSide, y, inner, 14), kHint, textFont(10), withOpacity(palette::white, 0.25),
                         Qt::AlignHCenter | Qt::AlignVCenter});
        y += 14 + kBottom;
        // Rounded up, so a fraction from the font metrics does not cut the last line of pixels.
        contentHeight = static_cast<int>(std::ceil(y));
        if (content->size() != QSize(w, contentHeight)) content->setFixedSize(w, contentHeight);
        if (contentHeight != _reportedHeight) {
            _reportedHeight = contentHeight;
            q->updateGeometry();  // the bottom sheet follows the new height
        }
        return contentHeight;
    }

    // Draws what layout placed, skipping items outside the dirty area. A frame that repaints only
    // the disc's surroundings therefore does not draw the chips and the history again.
    void paint(QPainter &p, const QRect &area) {
        if (!station) return;
        p.setRenderHint(QPainter::Antialiasing);
        for (const Placed &t : texts) {
            if (!t.rect.intersects(area)) continue;
            // A wrapped text is drawn with the same flags it was measured with, or its lines could
            // break elsewhere and run out of the rectangle.
            if (t.flags & Qt::TextWordWrap) {
                p.setFont(t.font);
                p.setPen(t.colour);
                p.drawText(t.rect, t.flags, t.text);
            } else {
                drawElidedText(p, t.rect, t.font, t.colour, t.text, Qt::Alignment(t.flags));
            }
        }
        for (const auto &[r, c] : chipRects) {
            if (!r.intersects(area)) continue;
            p.setPen(QPen(withOpacity(palette::violet, 0.15), 1));
            p.setBrush(withOpacity(palette::white, 0.05));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            drawIcon(p, QRectF(r.left() + 10, r.top(), 13, r.height()), c.icon, 13,
                     QColor::fromRgba(palette::lightViolet));
            // A chip is its text plus 38 wide, and the text gets back the 10 of right padding as
            // slack: a text of 40 makes a chip of 78 and is drawn into 50, so rounding does not
            // shorten it.
            drawElidedText(p, QRectF(r.left() + 10 + 13 + 5, r.top(), r.width() - 38 + 10, r.height()),
                           textFont(11, 600), withOpacity(palette::white, 0.7), c.text);
        }
        if (!historyBox.isNull() && historyBox.intersects(area)) {
            p.setPen(QPen(withOpacity(palette::violet, 0.12), 1));
            p.setBrush(withOpacity(palette::white, 0.04));
            p.drawRoundedRect(historyBox.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
            // The rows come from the last layout and the tracks from the last build, so the loop
            // ends with the shorter of the two.
            for (size_t i = 0; i < historyRows.size() && i < history.size(); ++i) {
                const QRectF row = historyRows[i];
                drawIcon(p, QRectF(row.left(), row.top(), 15, row.height()), icons::musicNote, 15,
                         QColor::fromRgba(palette::violet));
                // Leaves out the note icon with its gap on the left and the 28 of the copy button
                // on the right, so a long title is shortened before it runs under the button.
                drawElidedText(p, QRectF(row.left() + 15 + 8, row.top(), row.width() - 15 - 8 - 28, row.height()),
                               textFont(12), withOpacity(palette::white, 0.7), history[i].label());
            }
        }
    }

    // Every change of the slider's value ends here, be it from the mouse, the keys, the wheel or
    // slideVolumeTo; those that build makes itself are turned away. The sheet shows the new volume
    // before the owner hears of it.
    void onSlider(int value) {
        if (settingSlider) return;
        const double v = value / double(VolumeSlider::kScale);
        // lastVolume is left alone here, as only toggleMute replaces the whole volume state.
        _vol.volume = v;
        build();
        if (in.onVolume) in.onVolume(v);
    }

    void toggleMute() {
        _vol = _vol.toggled();
        build();
        if (in.onVolume) in.onVolume(_vol.volume);
    }
};

// ---- NowPlayingSheet -----------------------------------------------------------------------------

NowPlayingSheet::NowPlayingSheet(LiveRadioService &service, AudioLink audio, NowPlayingInputs inputs, QWidget *parent)
    : QWidget(parent), _d(std::make_unique<State>(this, service, std::move(audio), std::move(inputs))) {
    State &d = *_d;
    setAttribute(Qt::WA_NoSystemBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the surrounding layout ask heightForWidth, since wrapped texts and chip rows make the
    // height depend on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(kContentMaxWidth);

    d.scroll = new QScrollArea(this);
    d.scroll->setFrameShape(QFrame::NoFrame);
    d.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layout gives the content its exact size; a resizable widget would be stretched to the
    // viewport instead.
    d.scroll->setWidgetResizable(false);
    d.scroll->setFocusPolicy(Qt::NoFocus);
    d.scroll->viewport()->setAutoFillBackground(false);
    d.content = new SheetContent;
    d.content->painter = [this](QPainter &p, const QRect &r) { _d->paint(p, r); };
    // The scroll area becomes the content's owner, and with it the owner of the controls created
    // on the content.
    d.scroll->setWidget(d.content);
    d.scroll->setStyleSheet(QString::fromLatin1(kScrollStyle));

    // Created first, because later siblings are stacked above earlier ones and the shadow has to
    // stay behind the disc.
    d.shadow = new DiscShadow(d.content);
    d.disc = new Disc();
    // Only asks the service for the change. The heart's look is not touched here; build sets it
    // from isFavourite.
    d.disc->heart->setOnTap([this] {
        if (_d->station)
            runDetached(_d->playback.service().toggleFavourite(_d->station->id), QStringLiteral("favourite error: "));
    });
    const LiveRadioService &svc = d.playback.service();
    d.hold = new HoldToReveal(
        d.disc,
        [this] {
            if (_d->in.onOpenTuner) _d->in.onOpenTuner();
        },
        svc.clock(), svc.scheduler(), d.content);
    d.hold->setFocusRadius(kDiscRadius);
    d.hold->raise();

    d.trend = new TrendCard(d.content);
    d.trend->setOnTap([this] {
        // trendSamples is read at the time of the tap, so the table shows the samples of the
        // latest build.
        if (_d->trendSamples.empty()) return;
        openTrendTable(this, _d->trendSamples, _d->art.primary);
    });
    d.play = new SheetPlayButton(d.content);
    // The bar's actions change what the handler wants; the sheet reads the last report again, as
    // a pause of a reconnecting stream brings no report of its own.
    d.play->setOnTap([this] {
        if (_d->in.onTogglePlay) _d->in.onTogglePlay();
        _d->playback.remap();
    });
    d.stop = new IconButton(kIconButton, kIconButton / 2.0, d.content);
    d.stop->setOnTap([this] {
        if (_d->in.onStop) _d->in.onStop();
        _d->playback.remap();
    });
    updateAccessibleName(d.stop, QStringLiteral("Stopp"));
    d.mute = new IconButton(kIconButton, kIconButton / 2.0, d.content);
    d.mute->setCheckable(true);
    d.mute->setOnTap([this] { _d->toggleMute(); });
    // The stop and mute buttons lie over the play button's glow.
    d.stop->raise();
    d.mute->raise();
    d.slider = new VolumeSlider(d.content);
    // valueChanged rather than sliderMoved, so that keys and calls from code count as well as
    // dragging.
    connect(d.slider, &QSlider::valueChanged, this, [this](int v) { _d->onSlider(v); });

    // The art and the glow: one time base for the disc and the play button, from the first build
    // until the sheet closes; it ticks only while the sheet can be seen.
    d._frames = new FrameTicker(
        this,
        [this](milliseconds elapsed) {
            _d->_glow = glowAt(elapsed);
            _d->frame();
        },
        60);

    // Tab order: disc, favourite, trend card, stop, play, mute, slider, copy buttons.
    setTabOrder(d.hold, d.disc->heart);
    setTabOrder(d.disc->heart, d.trend);
    setTabOrder(d.trend, d.stop);
    setTabOrder(d.stop, d.play);
    setTabOrder(d.play, d.mute);
    setTabOrder(d.mute, d.slider);
    // Focus given to the sheet as a whole goes to the disc, the first stop in the tab order.
    setFocusProxy(d.hold);

    if (qEnvironmentVariableIsSet("TAMSEL_FRAME_STATS")) {
        // Benchmarks read the disc's frame rate every 10 s.
        const Clock *clock = &svc.clock();
        d.frameStats = svc.scheduler()->periodic(Millis(10000), [clock, since = clock->monotonic()]() mutable {
            const Millis now = clock->monotonic();
            // Paints divided by the time that really passed, so a late timer does not distort the
            // rate: 600 paints in 10000 ms give 60.0. The lower bound of 1 avoids a division by
            // zero.
            const double fps = discPaints * 1000.0 / std::max<qint64>(1, (now - since).count());
            since = now;
            discPaints = 0;
            std::fprintf(stderr, "disc fps %.1f\n", fps);
        });
    }

    // The order counts: the initial play state is in place before the binding starts and before
    // build reads it, and the ticker starts last, when the station and its art are known.
    d.playback.setPlayState(d.in.initialPlayState);
    d.playback.start();
    d.build();
    d._frames->start();
}

NowPlayingSheet::~NowPlayingSheet() {
    _d->_closed = true;  // reports during teardown do nothing
}

// Creates the sheet without a parent, wraps it together with its scroll area, and opens the
// wrapper over the window that holds the given widget.
NowPlayingSheet *NowPlayingSheet::open(QWidget *anyWidgetInWindow, LiveRadioService &service, AudioLink audio,
                                       NowPlayingInputs inputs) {
    auto *sheet = new NowPlayingSheet(service, std::move(audio), std::move(inputs));
    auto *dismissible = new DismissibleSheet(sheet, sheet->scrollArea());
    BottomSheet::open(anyWidgetInWindow, dismissible);
    return sheet;
}

int NowPlayingSheet::heightForWidth(int width) const {
    // Measures by laying out for that width, then puts the content back for the sheet's own width.
    auto &d = const_cast<State &>(*_d);
    const int h = d.layout(width);
    if (width != d.contentWidth()) d.layout(d.contentWidth());
    return h;
}

// The height follows from the station's texts, chips, trend and history, so it is measured for a
// width of 720 rather than fixed.
QSize NowPlayingSheet::sizeHint() const { return {720, heightForWidth(720)}; }

void NowPlayingSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Content taller than the sheet scrolls; its thin scroll bar takes its width from the content.
    _d->_laidOutWidth = width();
    if (_d->layout(width()) > height()) {
        // At 400 by 500 with content 900 high, the content is laid out again 392 wide. Being
        // narrower can only wrap more text, so the scroll bar is still needed after the second
        // pass.
        _d->_laidOutWidth = width() - kScrollBar;
        _d->layout(_d->_laidOutWidth);
    }
    _d->scroll->setGeometry(rect());
}

void NowPlayingSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintSheetPanel(p, rect());
}

PlayState NowPlayingSheet::playState() const { return _d->playState(); }
double NowPlayingSheet::volume() const { return _d->_vol.volume; }
bool NowPlayingSheet::isEmpty() const { return !_d->station; }
std::vector<SheetLine> NowPlayingSheet::lines() const { return _d->lines; }
std::vector<SheetChip> NowPlayingSheet::chips() const { return _d->chips; }
QString NowPlayingSheet::volumeText() const { return volumePercentText(_d->_vol.volume); }
int NowPlayingSheet::historyRows() const { return static_cast<int>(_d->history.size()); }
// The station is checked too, because build leaves the last station's samples in place when none
// is selected.
bool NowPlayingSheet::hasTrendCard() const { return _d->station && !_d->trendSamples.empty(); }
double NowPlayingSheet::artPhase() const { return _d->_artC.value(_d->playback.service().clock().monotonic()); }
bool NowPlayingSheet::artRunning() const { return _d->_artC.isRunning(); }
QScrollArea *NowPlayingSheet::scrollArea() const { return _d->scroll; }
HoldToReveal *NowPlayingSheet::hold() const { return _d->hold; }
Tappable *NowPlayingSheet::playButton() const { return _d->play; }
IconButton *NowPlayingSheet::stopButton() const { return _d->stop; }
IconButton *NowPlayingSheet::muteButton() const { return _d->mute; }
IconButton *NowPlayingSheet::favouriteButton() const { return _d->disc->heart; }
Tappable *NowPlayingSheet::trendCard() const { return _d->trend; }
QWidget *NowPlayingSheet::volumeSlider() const { return _d->slider; }
std::vector<IconButton *> NowPlayingSheet::copyButtons() const {
    std::vector<IconButton *> shown;
    for (auto *b : _d->copies)
        if (!b->isHidden()) shown.push_back(b);
    return shown;
}
// Goes through the slider, so it has the same effect as a drag: a new value rebuilds the sheet and
// reaches onVolume. The volume is rounded to whole per cents, 0.254 to 25, and a value the slider
// already has does nothing.
void NowPlayingSheet::slideVolumeTo(double volume) {
    _d->slider->setValue(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * VolumeSlider::kScale)));
}

}  // namespace tamsel
