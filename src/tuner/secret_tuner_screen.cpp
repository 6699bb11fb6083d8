/*
 * Lets the user turn a radio dial and tune in the station under the needle. Mouse, wheel, keys and
 * assistive tools reach the TunerModel through TunerDial as drags or glides; when the model
 * reports a change, SecretTunerScreen::_sync() picks the content of the SignalWindow, shows or
 * hides the tune-in button and renews the spoken texts. Time comes separately from a FrameTicker:
 * frame() advances the model, the dial's glow and the signal window's fades by one common clock.
 * closeTuner() ends this for good, as _closing is not set back.
 */
#include "tuner/secret_tuner_screen.h"

#include "platform/haptics.h"
#include "tuner/ghost_card.h"
#include "tuner/tuner_paint.h"
#include "ui/accessibility.h"
#include "ui/controls/painting.h"
#include "ui/controls/tappable.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/keyboard.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tamsel {

namespace {

namespace c = tunerColours;

constexpr int kTopInset = 8;
constexpr int kSideInset = 12;
constexpr int kCloseSide = 48;
constexpr int kSignalSide = 20;
constexpr int kGapBelowSignal = 18;
constexpr int kGapBelowDial = 6;
constexpr int kButtonSlot = 52;  // the tune-in button's place, also while it is not shown
constexpr int kButtonHeight = 48;
constexpr int kGapBelowButton = 24;
constexpr int kButtonGlowMargin = 24;  // glow: blur 22, spread 1

const QString kTitle = QStringLiteral("TAMSEL SKALA");
const QString kHint = QStringLiteral("Wischen zum Drehen");

QFont titleFont() { return textFont(13, 900, 7); }
QFont hintFont() { return textFont(11, 400, 3); }
QFont tuneInFont() { return textFont(13, 900, 1.5); }

QString spokenMhz(double mhz) { return QString::number(mhz, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')); }

// ---- the two buttons ----------------------------------------------------------------------------

class CloseButton final : public Tappable {
public:
    explicit CloseButton(QWidget *parent) : Tappable(parent) {
        setFixedSize(kCloseSide, kCloseSide);
        setToolTip(QStringLiteral("Skala schließen"));
        setAccessibleName(QStringLiteral("Skala schließen"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawIcon(p, rect(), tunerIcons::chevronDown, 28,
                 isPressed() ? QColor::fromRgba(c::amber).lighter(125) : QColor::fromRgba(c::amber));
        if (showsFocusRing()) paintFocusRing(p, rect(), kCloseSide / 2.0);
    }
};

class TuneInButton final : public Tappable {
public:
    explicit TuneInButton(QWidget *parent) : Tappable(parent) {}

    void setText(const QString &text) {
        if (text == _text) return;
        _text = text;
        const double textWidth = QFontMetricsF(tuneInFont()).horizontalAdvance(_text);
        // 30 px on the left, an 18 px icon, a 10 px gap, the text and 30 px on the right, the
        // offsets paintEvent() draws at. A text of 100 px gives a pill of 188 by 48 px and, with
        // 24 px of glow on each side, a widget of 236 by 96 px.
        _pill = QSizeF(30 + 18 + 10 + textWidth + 30, kButtonHeight);
        setFixedSize(static_cast<int>(std::ceil(_pill.width())) + 2 * kButtonGlowMargin,
                     kButtonHeight + 2 * kButtonGlowMargin);
        update();
    }
    QRectF pill() const { return QRectF(QPointF(kButtonGlowMargin, kButtonGlowMargin), _pill); }

protected:
    bool hitTest(const QPointF &pos) const override { return pill().contains(pos); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = pill();
        paintBoxGlow(p, r, 30, withOpacity(c::amber, 0.35), 22, 1);
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, QColor::fromRgba(c::amber));
        fill.setColorAt(1, QColor::fromRgba(c::pink));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 30, 30);
        if (isPressed()) {
            p.setBrush(withOpacity(palette::white, 0.15));
            p.drawRoundedRect(r, 30, 30);
        }
        const QColor ink = QColor::fromRgba(c::panelBrown);
        drawIcon(p, QRectF(r.left() + 30, r.top(), 18, r.height()), tunerIcons::power, 18, ink);
        const QFont font = tuneInFont();
        drawTextAt(p, font, ink, _text, r.left() + 30 + 18 + 10,
                   r.top() + (r.height() - QFontMetricsF(font).height()) / 2);
        if (showsFocusRing()) paintFocusRing(p, r.adjusted(-3, -3, 3, 3), 33);
    }

private:
    QString _text;
    QSizeF _pill;
};

// ---- accessibility ------------------------------------------------------------------------------

// The dial as a slider whose value is the frequency under the needle.
class DialAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DialAccessible(TunerDial *dialWidget) : QAccessibleWidget(dialWidget, QAccessible::Slider) {}
    void *interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the pointer goes out as void*, so it has to point at the
        // value-interface part of this object, not at its start.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return mhzText(dial()->model().freq());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return dial()->model().freq(); }
    // Passed on as a difference from the present value, so it takes the same path as the arrow
    // keys: from 100.0 to 101.5 is a nudge of 1.5, and during a mouse drag nothing happens.
    void setCurrentValue(const QVariant &value) override { dial()->nudge(value.toDouble() - dial()->model().freq()); }
    QVariant maximumValue() const override { return TunerModel::kScaleMax; }
    QVariant minimumValue() const override { return TunerModel::kScaleMin; }
    QVariant minimumStepSize() const override { return 0.1; }

private:
    TunerDial *dial() const { return static_cast<TunerDial *>(widget()); }
};

void installTunerAccessibility() {
    registerAccessible<TunerDial>([](QWidget *w) { return new DialAccessible(static_cast<TunerDial *>(w)); });
    registerAccessibleRole<SignalWindow>(QAccessible::StaticText);
    registerAccessibleRole<SecretTunerScreen>(QAccessible::Pane);
}

}  // namespace

// ---- TunerDial ----------------------------------------------------------------------------------

TunerDial::TunerDial(TunerModel &model, std::shared_ptr<Scheduler> scheduler, QWidget *parent)
    : QWidget(parent), _model(&model), _scheduler(std::move(scheduler)), _picture(std::make_unique<DialPicture>()) {
    installTunerAccessibility();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
}

QString TunerDial::spokenState() const {
    QString text = QStringLiteral("Skala ") + spokenMhz(_model->freq()) + QStringLiteral(" MHz, ");
    if (_model->onGhost()) return text + QStringLiteral("Geistersender");
    if (const TunerStation *s = _model->lockedStation()) return text + QStringLiteral("eingerastet: ") + s->name;
    return text + QStringLiteral("kein Signal");
}

// Searches the whole list for the nearest frequency on the wanted side, so the list needs no
// order; past the last station the result is empty. While gliding to 99.2, the next step up has to
// lie above 99.25.
std::optional<double> TunerDial::nextStation(bool up) const {
    // Past the lock of the station the needle rests on, so a second press goes on.
    constexpr double kBeyond = 0.05;
    // A glide on its way counts from where it goes, so each press moves on by one station.
    const double f = _model->springTarget().value_or(_model->freq());
    std::optional<double> best;
    for (const TunerFrequency &s : _model->freqOf()) {
        if (up && s.mhz > f + kBeyond && (!best || s.mhz < *best)) best = s.mhz;
        if (!up && s.mhz < f - kBeyond && (!best || s.mhz > *best)) best = s.mhz;
    }
    return best;
}

// Moves the scale as if by a mouse drag. The first nudge opens a drag in the model, later ones
// extend it, and the timer ends it kSettleAfter after a nudge. Without a scheduler it stays open
// until something else calls _endNudge().
void TunerDial::nudge(double mhz) {
    if (_dragging || mhz == 0) return;
    if (!_nudging) {
        _nudging = true;
        _model->onDragStart();
    }
    // Dragging the scale to the right lowers the frequency, hence the minus: at 100 px per MHz, a
    // nudge of 0.1 is a drag of -10 px.
    _model->onDragUpdate(-mhz * _model->pxPerMhz());
    if (_scheduler) _settle = _scheduler->singleShot(kSettleAfter, [this] { _endNudge(true); });
}

// settle tells what follows: true ends the model's drag at speed 0, false drops the nudge without
// onDragEnd(), for a mouse drag or a glide that starts next. The timer is cancelled in both cases
// so that it cannot end the newer motion.
void TunerDial::_endNudge(bool settle) {
    _settle.cancel();
    if (!_nudging) return;
    _nudging = false;
    if (settle) _model->onDragEnd(0);
}

// Also called by the screen for keys pressed while another of its widgets has the focus. True
// means used up, even where a drag or the end of the scale leaves nothing to do.
bool TunerDial::handleKey(QKeyEvent *event) {
    if (!plainKey(event)) return false;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Steps of 0.1 MHz on the scale's tenths.
            const double f = _model->freq();
            const double step = event->key() == Qt::Key_Right ? 0.1 : -0.1;
            // Adding the step before rounding lands on a tenth: from 98.43 to the right, 98.53
            // becomes 98.5, a nudge of 0.07; to the left, 98.33 becomes 98.3, a nudge of -0.13.
            nudge(std::round((f + step) * 10) / 10 - f);
            return true;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            if (_dragging) return true;
            // Closes a pending nudge before the glide starts, or its timer would end a drag in the
            // middle of the glide.
            _endNudge(false);
            if (const auto target = nextStation(event->key() == Qt::Key_PageUp)) _model->glideTo(*target);
            return true;
        }
        default:
            return false;
    }
}

// Speed in px per second, positive to the right, fitted through the samples of the last 100 ms
// plus the release point, so that one jittery event weighs little. Positions 0, 10 and 20 at 0, 10
// and 20 ms give num 200 and den 200, which is 1 px per ms or 1000 px/s before clamping.
double TunerDial::_releaseSpeed(qint64 releaseMs, double releaseX) const {
    // Held still before letting go: no fling.
    if (_samples.empty() || releaseMs - _samples.back().ms > 40) return 0;
    std::vector<Sample> recent;
    for (const Sample &s : _samples)
        if (releaseMs - s.ms <= 100) recent.push_back(s);
    recent.push_back({releaseMs, releaseX});
    // Least-squares slope of x over time.
    const double n = static_cast<double>(recent.size());
    double st = 0, sx = 0;
    for (const Sample &s : recent) {
        st += static_cast<double>(s.ms - releaseMs);
        sx += s.x;
    }
    const double mt = st / n, mx = sx / n;
    double num = 0, den = 0;
    for (const Sample &s : recent) {
        const double dt = static_cast<double>(s.ms - releaseMs) - mt;
        num += dt * (s.x - mx);
        den += dt * dt;
    }
    // All points share one timestamp, so there is no slope to compute.
    if (den <= 0) return 0;
    return std::clamp(num / den * 1000, -kMaxFlingPxPerSecond, kMaxFlingPxPerSecond);
}

void TunerDial::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press alone leaves the model untouched; the drag starts in mouseMoveEvent() once the
    // pointer has moved. The old samples go, so an earlier gesture cannot feed this one's speed.
    _pressed = true;
    _dragging = false;
    _pressX = _lastX = event->position().x();
    _samples.assign(1, {static_cast<qint64>(event->timestamp()), _pressX});
}

void TunerDial::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressed) return;
    const double x = event->position().x();
    _samples.push_back({static_cast<qint64>(event->timestamp()), x});
    if (_samples.size() > 32) _samples.erase(_samples.begin());
    if (!_dragging) {
        // Under 2 px it still counts as a click. The update that starts the drag covers the whole
        // way from the press, so those pixels are not lost: pressed at 100, moved to 101 and then
        // 103, the model gets 3.
        if (std::abs(x - _pressX) < 2) return;
        _endNudge(false);
        _dragging = true;
        setCursor(Qt::ClosedHandCursor);
        _model->onDragStart();
        _model->onDragUpdate(x - _pressX);
    } else {
        _model->onDragUpdate(x - _lastX);
    }
    _lastX = x;
}

void TunerDial::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed) {
        event->ignore();
        return;
    }
    _pressed = false;
    if (!_dragging) return;
    _dragging = false;
    setCursor(Qt::OpenHandCursor);
    const double x = event->position().x();
    if (x != _lastX) _model->onDragUpdate(x - _lastX);
    _model->onDragEnd(_releaseSpeed(static_cast<qint64>(event->timestamp()), x));
}

void TunerDial::wheelEvent(QWheelEvent *event) {
    if (_dragging) return;
    double mhz = 0;
    if (!event->pixelDelta().isNull()) {
        // A touchpad: the scale follows the fingers as a drag would; a vertical scroll up raises.
        mhz = (event->pixelDelta().y() - event->pixelDelta().x()) / _model->pxPerMhz();
    } else {
        // A wheel: 0.1 MHz per notch; up raises, a tilt to the left lowers.
        mhz = (event->angleDelta().y() - event->angleDelta().x()) / 120.0 * 0.1;
    }
    if (mhz != 0) nudge(mhz);
    // The fingers have left the touchpad, so the nudge is settled at once. An ordinary wheel sends
    // no such phase and waits for the timer.
    if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::ScrollMomentum) _endNudge(true);
    event->accept();
}

void TunerDial::keyPressEvent(QKeyEvent *event) {
    if (handleKey(event)) return;
    QWidget::keyPressEvent(event);
}

void TunerDial::focusInEvent(QFocusEvent *event) {
    // The dial takes the focus whenever the tuner opens: its ring shows when the keyboard was used
    // last (a hold of Enter opened it, Tab, a key that turns it), not after a hold with the mouse.
    update();
    QWidget::focusInEvent(event);
}

void TunerDial::focusOutEvent(QFocusEvent *event) {
    update();
    QWidget::focusOutEvent(event);
}

TunerDial::~TunerDial() = default;

void TunerDial::paintEvent(QPaintEvent *) {
    QPainter p(this);
    DialScene scene;
    scene.freq = _model->freq();
    scene.pxPerMhz = _model->pxPerMhz();
    scene.glow = _glow;
    scene.frequencies = &_model->freqOf();
    scene.stations = &_model->stations();
    const bool ring = focusVisible(this);
    _picture->paint(p, width(), scene, ring ? 1 : 0, [&](QPainter &over) {
        if (ring) paintFocusRing(over, QRectF(rect()).adjusted(2, 2, -2, -2), 12);
    });
}

// ---- SignalWindow -------------------------------------------------------------------------------

SignalWindow::SignalWindow(QWidget *parent) : QWidget(parent) {
    installTunerAccessibility();
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The widget's shadow margin overlaps its neighbours; clicks there have to reach them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF SignalWindow::window() const { return QRectF(kMargin, kMargin, std::max(0, width() - 2 * kMargin), kHeight); }

QString SignalWindow::identity() const {
    for (auto it = _layers.rbegin(); it != _layers.rend(); ++it)
        if (it->incoming) return it->identity;
    return {};
}

std::vector<std::pair<QString, double>> SignalWindow::layers() const {
    std::vector<std::pair<QString, double>> out;
    for (const Layer &l : _layers) out.emplace_back(l.identity, l.opacity);
    return out;
}

bool SignalWindow::animates() const {
    for (const Layer &l : _layers) {
        if (l.kind != Kind::station) return true;
        if (l.incoming ? l.opacity < 1 : l.opacity > 0) return true;
    }
    return false;
}

void SignalWindow::setContent(const QString &identity, Kind kind, const TunerStation *station, double mhz) {
    // _sync() calls this whenever the model reports a change, so the same identity must not
    // restart a fade. A caller with other data for the same identity gets no update.
    if (!_layers.empty() && identity == this->identity()) return;
    const bool first = _layers.empty();
    for (Layer &l : _layers) l.incoming = false;
    if (kind == Kind::noise && !_noiseStart) _noiseStart = _now;
    // The very first layer appears at full opacity, with nothing to fade from. The layer holds a
    // copy of the station, so it can fade out after the model has let go of it. shownAt is the
    // time the ghost's Morse cycle counts from. Going back to a content that is still fading out
    // adds a second layer with that identity.
    _layers.push_back(Layer{identity, kind, station ? *station : TunerStation{}, mhz, _now, first ? 1.0 : 0.0, true});
    _describe();
    update();
}

void SignalWindow::advance(Millis now) {
    // A frame as long as a quarter of kFade moves each opacity by 0.25; a clock that runs
    // backwards counts as no time.
    const double step = std::max<double>(0, static_cast<double>((now - _now).count())) / kFade.count();
    _now = now;
    // Asked before the opacities move: the step that ends a fade makes animates() false for a
    // station card but still has to be painted.
    const bool repaint = animates();
    for (Layer &l : _layers) l.opacity = std::clamp(l.opacity + (l.incoming ? step : -step), 0.0, 1.0);
    std::erase_if(_layers, [](const Layer &l) { return !l.incoming && l.opacity <= 0; });
    // The border and the shadow stay as they are: only the content inside the border repaints.
    if (repaint) update(window().adjusted(1, 1, -1, -1).toAlignedRect());
}

// Describes the newest layer, the one coming in, and sets the result as the accessible name. A
// live station reads as name, "eingerastet" and frequency with a decimal comma, then genre, song
// and listeners as far as they are known.
void SignalWindow::_describe() {
    if (_layers.empty()) return;
    const Layer &l = _layers.back();
    QString text;
    switch (l.kind) {
        case Kind::ghost:
            text = QStringLiteral("Geistersender 107,9 MHz. ") +
                   QString(kGhostMessage).replace(QLatin1Char('\n'), QLatin1Char(' '));
            break;
        case Kind::noise:
            text = QStringLiteral("Kein Signal, weiterdrehen");
            break;
        case Kind::station: {
            const TunerStation &s = l.station;
            QStringList parts = {s.name, s.isLive() ? QStringLiteral("eingerastet") : s.statusLabel,
                                 spokenMhz(l.mhz) + QStringLiteral(" MHz")};
            if (!s.genre.isEmpty()) parts << s.genre;
            if (s.nowPlaying) parts << QStringLiteral("läuft: ") + *s.nowPlaying;
            if (s.listeners) parts << listenerLine(*s.listeners);
            text = parts.join(QStringLiteral(", "));
            break;
        }
    }
    updateAccessibleName(this, text);
}

void SignalWindow::paintEvent(QPaintEvent *event) {
    const QRectF w = window();
    const qreal dpr = devicePixelRatioF();
    // The window's frame (background, shadow, panel, border) changes only with the size; the
    // frames of the static and the ghost card repaint the content over a copy of it.
    if (_chrome.isNull() || _chrome.size() != (QSizeF(size()) * dpr).toSize()) {
        _chrome = QPixmap((QSizeF(size()) * dpr).toSize());
        _chrome.setDevicePixelRatio(dpr);
        QPainter frame(&_chrome);
        frame.setRenderHint(QPainter::Antialiasing);
        frame.fillRect(rect(), QColor::fromRgba(c::nightBrown));
        paintBoxGlow(frame, w, 14, withOpacity(c::amber, 0.08), 24, 2);
        frame.setPen(QPen(withOpacity(c::amber, 0.25), 1));
        frame.setBrush(QColor::fromRgba(c::panelBrown));
        frame.drawRoundedRect(w.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    QPainter p(this);
    paintInRowBands(p, QRectF(event->rect()), [&] { p.drawPixmap(0, 0, _chrome); });
    p.setRenderHint(QPainter::Antialiasing);

    // The content inside the border; the rounded corners are put back from the frame afterwards
    // (cheaper per frame than clipping to a rounded path).
    p.save();
    p.setClipRect(w.adjusted(1, 1, -1, -1), Qt::IntersectClip);
    for (const Layer &l : _layers) {
        if (l.opacity <= 0) continue;
        p.setOpacity(l.opacity);
        switch (l.kind) {
            case Kind::station:
                paintStationCard(p, w, l.station, l.mhz);
                break;
            case Kind::noise: {
                paintStatic(p, w, noisePhase(_now - _noiseStart.value_or(_now)));
                const QFont label = textFont(13, 800, 5);
                const QFont hint = textFont(11);
                const double lh = QFontMetricsF(label).height();
                const double hh = QFontMetricsF(hint).height();
                double y = w.center().y() - (26 + 8 + lh + 4 + hh) / 2;
                drawIcon(p, QRectF(w.center().x() - 13, y, 26, 26), tunerIcons::signalOff, 26,
                         withOpacity(palette::white, 0.35));
                y += 26 + 8;
                const QString noSignal = QStringLiteral("KEIN SIGNAL");
                drawTextAt(p, label, withOpacity(palette::white, 0.45), noSignal,
                           w.center().x() - QFontMetricsF(label).horizontalAdvance(noSignal) / 2, y);
                y += lh + 4;
                const QString turnOn = QStringLiteral("weiterdrehen …");
                drawTextAt(p, hint, withOpacity(palette::white, 0.25), turnOn,
                           w.center().x() - QFontMetricsF(hint).horizontalAdvance(turnOn) / 2, y);
                break;
            }
            case Kind::ghost:
                paintGhostCard(p, w, morseStateAt(_now - l.shownAt));
                break;
        }
    }
    // Also puts the opacity back to 1; the corners below would otherwise be drawn with the last
    // layer's.
    p.restore();
    constexpr double kCorner = 14;
    for (const QPointF &corner :
         {w.topLeft(), QPointF(w.right() - kCorner, w.top()), QPointF(w.left(), w.bottom() - kCorner),
          QPointF(w.right() - kCorner, w.bottom() - kCorner)}) {
        const QRectF square(corner, QSizeF(kCorner, kCorner));
        // The source rectangle counts in the pixmap's own pixels: at a ratio of 2, a 14 px corner
        // at 10 is read as 28 px from 20.
        p.drawPixmap(square, _chrome, QRectF(square.topLeft() * dpr, square.size() * dpr));
    }
}

// ---- SecretTunerScreen --------------------------------------------------------------------------

SecretTunerScreen::SecretTunerScreen(std::vector<TunerStation> stations, OnTune onTune,
                                     std::shared_ptr<Scheduler> scheduler, QWidget *parent)
    : QWidget(parent),
      _model(std::make_unique<TunerModel>(std::move(stations), scheduler)),
      _onTune(std::move(onTune)) {
    installTunerAccessibility();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Tamsel Skala"));

    _closeButton = new CloseButton(this);
    _closeButton->setOnTap([this] { closeTuner(); });
    _signal = new SignalWindow(this);
    _dial = new TunerDial(*_model, std::move(scheduler), this);
    _tuneIn = new TuneInButton(this);
    _tuneIn->setOnTap([this] { tuneIn(); });
    setFocusProxy(_dial);
    setTabOrder(_closeButton, _dial);
    setTabOrder(_dial, _tuneIn);

    _ticker = new FrameTicker(
        this, [this](Millis elapsed) { frame(elapsed); }, 60);
    _model->setOnChange([this] { _sync(); });
    _sync();
}

SecretTunerScreen::~SecretTunerScreen() {
    // dispose() must not call back into _sync() while the screen is being torn down. After
    // closeTuner() it runs here a second time.
    _model->setOnChange(nullptr);
    _model->dispose();
}

void SecretTunerScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The time bases start with the first layout and run until the tuner closes.
    if (!_started && !_closing) {
        // Starts the ticker once; hiding and showing again leaves it as it is, and a closed tuner
        // stays still.
        _started = true;
        _ticker->start();
    }
}

void SecretTunerScreen::frame(Millis sinceStart) {
    if (_closing) return;
    // The first frame advances the model by 0. The model goes before the signal window, so content
    // it switches to in this frame also gets its first fade step in this frame.
    const Millis elapsed = _lastFrame ? sinceStart - *_lastFrame : Millis(0);
    _lastFrame = sinceStart;
    _model->advance(elapsed);
    _dial->setGlow(glowFactor(glowPhase(sinceStart)));
    _dial->update();
    _signal->advance(sinceStart);
}

void SecretTunerScreen::_sync() {
    _dial->update();
    const TunerStation *locked = _model->lockedStation();
    if (_model->onGhost()) {
        _signal->setContent(QStringLiteral("ghost"), SignalWindow::Kind::ghost, nullptr, TunerModel::kGhostMhz);
    } else if (!locked) {
        _signal->setContent(QStringLiteral("static"), SignalWindow::Kind::noise, nullptr, 0);
    } else {
        // The prefix keeps a station whose id is "ghost" or "static" apart from those two
        // contents. The card gets the station's own frequency; the needle's is the fallback.
        _signal->setContent(QStringLiteral("st_") + locked->id, SignalWindow::Kind::station, locked,
                            _model->freqOf(locked->id).value_or(_model->freq()));
    }

    const bool button = locked && locked->available;
    if (button) {
        const QString text = (locked->name + QStringLiteral(" einschalten")).toUpper();
        if (text != _tuneInText) {
            // Stored before _layout(), which calls setDialWidth() on the model: should that report
            // a change, the nested _sync() finds the text equal and does not lay out again.
            _tuneInText = text;
            static_cast<TuneInButton *>(_tuneIn)->setText(_tuneInText);
            updateAccessibleName(_tuneIn, locked->name + QStringLiteral(" einschalten"));
            _layout();
        }
    } else {
        _tuneInText.clear();
    }
    if (_tuneIn->isVisibleTo(this) != button) {
        // Keep the keyboard on the dial when the focused button goes.
        if (!button && _tuneIn->hasFocus()) _dial->setFocus(Qt::OtherFocusReason);
        _tuneIn->setVisible(button);
    }

    const QString spoken = _dial->spokenState();
    // The text has one decimal, so a move from 98.51 to 98.53 within the same lock stays silent.
    if (_dial->accessibleName() != spoken) {
        updateAccessibleName(_dial, spoken);
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(_dial, _model->freq());
            QAccessible::updateAccessibility(&changed);
        }
    }
}

void SecretTunerScreen::tuneIn() {
    if (_closing) return;
    const TunerStation *locked = _model->lockedStation();
    if (!locked || !locked->available) return;
    // Copied because _onTune() may change the model or destroy the screen; the QPointer tells
    // whether the screen is still there to be closed.
    const TunerStation station = *locked;
    haptic(HapticKind::medium);
    QPointer<SecretTunerScreen> self(this);
    if (_onTune) _onTune(station);
    if (self) closeTuner();
}

void SecretTunerScreen::closeTuner() {
    if (_closing) return;
    // Set first: frame(), tuneIn() and a second closeTuner() return on it from here on. If
    // popPage() returns false, the screen is hidden instead.
    _closing = true;
    _model->dispose();
    _ticker->stop();
    if (!PageStack::popPage(this)) hide();
}

void SecretTunerScreen::_layout() {
    const int w = width();
    const int h = height();
    _closeButton->move(kSideInset, kTopInset);
    const double hintHeight = QFontMetricsF(hintFont()).height();
    const double fixed = SignalWindow::kHeight + kGapBelowSignal + kDialHeight + kGapBelowDial + hintHeight +
                         kButtonSlot + kGapBelowButton;
    const double top = kTopInset + kCloseSide;
    // The height left over is split in two, above the signal window and above the button: 100 px
    // spare give 50 each. On a low screen flex is 0 and the column runs past the bottom.
    const double flex = std::max(0.0, (h - top - fixed) / 2);
    double y = top + flex;
    // The widget is larger than the window it shows by kMargin on each side; at a width of 400,
    // the visible window is 360 px wide from x = 20.
    _signal->setGeometry(kSignalSide - SignalWindow::kMargin, static_cast<int>(std::lround(y)) - SignalWindow::kMargin,
                         w - 2 * kSignalSide + 2 * SignalWindow::kMargin,
                         SignalWindow::kHeight + 2 * SignalWindow::kMargin);
    y += SignalWindow::kHeight + kGapBelowSignal;
    _dial->setGeometry(0, static_cast<int>(std::lround(y)), w, static_cast<int>(kDialHeight));
    _model->setDialWidth(w);
    y += kDialHeight + kGapBelowDial;
    _hintTop = y;
    y += hintHeight + flex;
    const QSize b = _tuneIn->size();
    // Centres the 48 px pill in its 52 px slot, 2 px down, then backs out by the glow margin
    // because the widget starts that far above the pill.
    _tuneIn->move((w - b.width()) / 2,
                  static_cast<int>(std::lround(y + (kButtonSlot - kButtonHeight) / 2.0)) - kButtonGlowMargin);
    // The signal window's shadow reaches into the space around it; keep the dial and the button
    // over it.
    _signal->lower();
}

void SecretTunerScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layout();
    update();
}

void SecretTunerScreen::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.fillRect(event->rect(), QColor::fromRgba(c::nightBrown));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The title fills the space between the close button and the balancing space on the right,
    // scaled down when too wide, never up.
    const QRectF titleArea(kSideInset + kCloseSide, kTopInset, width() - 2 * (kSideInset + kCloseSide), kCloseSide);
    if (titleArea.width() > 0 && event->rect().intersects(titleArea.toAlignedRect())) {
        const QFont font = titleFont();
        const QFontMetricsF m(font);
        const double natural = m.horizontalAdvance(kTitle);
        // 300 px of room for a title of 400 px gives 0.75; the offsets use the scaled size, so it
        // stays centred.
        const double scale = natural > titleArea.width() ? titleArea.width() / natural : 1.0;
        p.save();
        p.translate(titleArea.center().x() - natural * scale / 2, titleArea.center().y() - m.height() * scale / 2);
        p.scale(scale, scale);
        drawTextAt(p, font, withOpacity(c::amber, 0.9), kTitle, 0, 0);
        p.restore();
    }

    const QFont hint = hintFont();
    const double hintWidth = QFontMetricsF(hint).horizontalAdvance(kHint);
    drawTextAt(p, hint, withOpacity(c::amber, 0.35), kHint, (width() - hintWidth) / 2, _hintTop);
}

void SecretTunerScreen::keyPressEvent(QKeyEvent *event) {
    // Keys get here when the focused widget has not used them, so Escape and Enter work from the
    // dial, and the dial's own keys still turn it while a button has the focus.
    if (plainKey(event)) {
        switch (event->key()) {
            case Qt::Key_Escape:
                closeTuner();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Repeats are swallowed, so an Enter still held from opening the tuner does not
                // tune in by itself.
                if (!event->isAutoRepeat()) tuneIn();
                return;
            default:
                if (_dial->handleKey(event)) return;
        }
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tamsel
