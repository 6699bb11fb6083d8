/*
 * Shows the selected station, a mute button and a play button in one bar, and opens the
 * now-playing sheet or the hidden tuner from it. Playback changes reach State::build(), which
 * reads the playback binding afresh, derives the two text lines and hands the buttons their looks.
 * User actions go the other way, into the binding; a volume change is stored here and shown before
 * it is passed on. Painting goes through a cached picture, so whatever paintLook() reads must
 * invalidate that cache when it changes. The buttons must exist before the first build(), which
 * uses them unchecked.
 */
#include "radio/mini_player_bar.h"

#include "live/live_radio_service.h"
#include "platform/haptics.h"
#include "radio/now_playing_sheet.h"
#include "radio/radio_accessibility.h"
#include "radio/station_art.h"
#include "radio/station_view.h"
#include "tuner/secret_tuner_screen.h"
#include "tuner/tuner_route.h"
#include "ui/accessibility.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/painting.h"
#include "ui/controls/spinner.h"
#include "ui/controls/tappable.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/keyboard.h"
#include "ui/notices.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tamsel {

namespace {

// A group of the player's controls whose press action (and Enter) opens the now-playing sheet.
class MiniPlayerAccessible : public ActivatableAccessible {
public:
    explicit MiniPlayerAccessible(QWidget *bar) : ActivatableAccessible(bar, QAccessible::Grouping) {}
    // Screen readers hear of Return alone, though keyPressEvent() takes the keypad's Enter as
    // well.
    QStringList keyBindingsForAction(const QString &name) const override {
        return name == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList();
    }

protected:
    // The cast relies on the bar's constructor registering this class for MiniPlayerBar.
    void activate() override { static_cast<MiniPlayerBar *>(widget())->openNowPlaying(); }
};

constexpr int kVolumeSide = 38;
constexpr int kPlayCircle = 44;
constexpr int kPlayWidget = 64;  // the circle with room for its glow
constexpr int kPadLeft = 18;
// The play widget has (64 - 44) / 2 = 10 pixels of glow room around its circle, so the visible
// circle ends 4 + 10 = 14 pixels from the box's edge. The gap to the volume button adds up to 14
// in the same way.
constexpr int kPadRight = 4;
constexpr int kButtonGap = 4;

// The round play button: pink while playing, violet otherwise; a spinner while buffering.
class PlayButton : public Tappable {
public:
    static constexpr std::chrono::milliseconds kAnimation{200};

    explicit PlayButton(QWidget *parent) : Tappable(parent) {
        setFixedSize(kPlayWidget, kPlayWidget);
        _spinner = new Spinner(16, 2, Qt::white, this);
        _spinner->move((kPlayWidget - 16) / 2, (kPlayWidget - 16) / 2);
        _spinner->hide();
        // Progress is the share of kAnimation that has passed: 50 ms of 200 give 0.25. It is
        // capped at 1, where currentPink() returns the exact target, so the last frame has the
        // final colour.
        _ticker = new FrameTicker(this, [this](std::chrono::milliseconds elapsed) {
            _progress = std::min(1.0, elapsed.count() / double(kAnimation.count()));
            if (_progress >= 1) _ticker->stop();
            restyle();
        });
        setAccessibleName(QStringLiteral("Abspielen"));
    }

    void setState(bool buffering, bool playing) {
        // Without _hasState, a first call with both flags false would match the initial fields and
        // be skipped.
        if (_hasState && buffering == _buffering && playing == _playing) return;
        // Only a change of playing recolours the button; a change of the buffering flag alone
        // leaves a running colour change where it is.
        const bool recolour = !_hasState || playing != _playing;
        if (recolour && _hasState && isVisible()) {
            // Must run before _progress and _playing change, since currentPink() reads both. A
            // change that interrupts another thus starts from the colour now on screen: turned
            // back at progress 0.25, it starts from 0.0625 instead of jumping to full pink.
            _fromPink = currentPink();
            _progress = 0;
            _ticker->start();
        } else if (recolour) {
            // The first state, or a change while hidden, takes its final colour at once. The
            // ticker is stopped because an earlier change may still be running and would overwrite
            // _progress.
            _progress = 1;
            _ticker->stop();
        }
        _hasState = true;
        _buffering = buffering;
        _playing = playing;
        _spinner->setVisible(buffering);
        // Buffering is named "Pause" too, although the colour follows playing alone.
        setAccessibleName(playing || buffering ? QStringLiteral("Pause") : QStringLiteral("Abspielen"));
        restyle();
    }
    bool buffering() const { return _buffering; }
    bool playing() const { return _playing; }

protected:
    // Clicks count inside the circle only, not on the glow around it: the radius is 22, so its
    // square is 484. A point 10 right and 10 down of the centre gives 200 and hits; 20 and 20
    // gives 800 and misses.
    bool hitTest(const QPointF &pos) const override {
        const QPointF c(width() / 2.0, height() / 2.0);
        const QPointF d = pos - c;
        return d.x() * d.x() + d.y() * d.y() <= (kPlayCircle / 2.0) * (kPlayCircle / 2.0);
    }

    // 0 violet .. 1 pink, eased in and out over the animation.
    double currentPink() const {
        const double target = _playing ? 1 : 0;
        if (_progress >= 1) return target;
        const double x = _progress;
        // Cubic easing, in two halves that meet at 0.5: progress 0.25 gives 4 * 0.25^3 = 0.0625,
        // and 0.75 gives 1 - 0.5^3 / 2 = 0.9375.
        const double eased = x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
        return _fromPink + (target - _fromPink) * eased;
    }

    void paintEvent(QPaintEvent *event) override {
        paintCache().paint(this, event->region(), [this](QPainter &p) { paintLook(p); });
    }

    void paintLook(QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        const double k = currentPink();
        const auto mix = [k](QRgb a, QRgb b) { return mixColours(QColor::fromRgba(a), QColor::fromRgba(b), k); };
        const QRectF circle((width() - kPlayCircle) / 2.0, (height() - kPlayCircle) / 2.0, kPlayCircle, kPlayCircle);
        const QColor glow = withOpacity(mix(palette::violet, palette::pink), 0.3 + 0.05 * k);
        // The glow is painted first so that the circle covers its middle. Its opacity rises from
        // 0.30 in violet to 0.35 in pink.
        paintBoxGlow(p, circle, kPlayCircle / 2.0, glow, 14, 1);
        QLinearGradient fill(circle.topLeft(), circle.bottomRight());
        fill.setColorAt(0, mix(palette::violet, palette::pink));
        fill.setColorAt(1, mix(palette::lightViolet, palette::lightPink));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        // No icon while buffering: the spinner, a child widget centred on the circle, takes its
        // place.
        if (!_buffering) drawIcon(p, circle, _playing ? icons::pause : icons::playArrow, 26, Qt::white);
        if (showsFocusRing()) paintFocusRing(p, circle.adjusted(-3, -3, 3, 3), kPlayCircle / 2.0 + 3);
    }

private:
    Spinner *_spinner;
    FrameTicker *_ticker;
    bool _hasState = false;
    bool _buffering = false;
    bool _playing = false;
    // The mix at which the running colour change began; it has no effect once _progress is 1.
    double _fromPink = 0;
    double _progress = 1;
};

}  // namespace

// The bar's working state, owned by the bar, so q stays valid for its whole life.
struct MiniPlayerBar::State {
    MiniPlayerBar *q;
    PlaybackBinding playback;
    // Kept here rather than read back from the player. It also carries what toggled() needs to
    // undo a mute.
    VolumeState _volume;
    bool _pressed = false;
    PaintCache _look;  // the bar's glow, box and texts

    // Both buttons are Qt children of the bar, which deletes them; they are null until its
    // constructor makes them.
    IconButton *volumeButton = nullptr;
    PlayButton *playButton = nullptr;

    QString firstLine;
    TextLine secondLine;
    // The inputs of the bar's paintLook() that build() can change. Size and focus affect the
    // picture too, but their event handlers invalidate the cache themselves.
    struct PaintedLook {
        QString firstLine;
        TextLine secondLine;
        bool playing = false;
        bool operator==(const PaintedLook &) const = default;
    };
    // Empty until the first build(), so that the first comparison differs and the bar gets
    // painted.
    std::optional<PaintedLook> _painted;  // what the look was last built for

    // The callback runs build(), which needs both buttons; the binding is therefore started by the
    // bar's constructor once they exist, not here.
    State(MiniPlayerBar *bar, LiveRadioService &service, AudioLink audio)
        : q(bar), playback(service, std::move(audio), ReportMapping::withWantPlaying, bar, [this] { build(); }) {}

    // Safe to repeat at any time after construction: it derives everything anew. The buttons and
    // accessible texts are updated before the early return, because volume and buffering are not
    // part of PaintedLook.
    void build() {
        playback.follow();
        const PlayState playState = playback.playState();
        const std::optional<Station> station = playback.current();
        // With no station selected there is no status either, and the text functions below get
        // null pointers for both.
        const std::optional<LiveStatus> status = station ? playback.service().statusOf(station->id) : std::nullopt;
        firstLine = miniFirstLine(station ? &*station : nullptr);
        secondLine = miniSecondLine(station ? &*station : nullptr, playState, status ? &*status : nullptr);

        const double v = _volume.volume;
        // A volume of zero looks muted however it came about, by the mute button or by
        // setVolume(0).
        if (v <= 0) {
            volumeButton->setLook({volumeIcon(v), 18, QColor::fromRgba(palette::red), withOpacity(palette::red, 0.2),
                                   withOpacity(palette::red, 0.4)});

        } else {
            volumeButton->setLook({volumeIcon(v), 18, withOpacity(palette::white, 0.7),
                                   withOpacity(palette::white, 0.05), withOpacity(palette::white, 0.1)});
        }
        volumeButton->setChecked(v <= 0);
        playButton->setState(playState == PlayState::buffering, playState == PlayState::playing);
        updateAccessibleName(q, firstLine);
        updateAccessibleDescription(q, secondLine.text);
        q->setCursor(station ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Every status poll builds the bar again; it is painted again only when its look changed.
        const PaintedLook look{firstLine, secondLine, playState == PlayState::playing};
        if (look == _painted) return;
        _painted = look;
        _look.invalidate();
        q->update();
    }

    // The new volume is stored and shown first, then sent to the player.
    void _toggleVolume() {
        haptic(HapticKind::selection);
        _volume = _volume.toggled();
        build();
        playback.setVolume(_volume.volume);
    }

    // Opens the now-playing sheet over the window with this bar's state and actions.
    void _openNowPlaying() {
        // Without a selected station a click, Return and the accessible press action all do
        // nothing.
        if (!playback.current()) return;
        haptic(HapticKind::selection);
        NowPlayingInputs inputs;
        inputs.initialPlayState = playback.playState();
        inputs.initialVolume = _volume.volume;
        // The callbacks hold a guarded pointer, so one that is called after the bar has gone does
        // nothing.
        QPointer<MiniPlayerBar> bar(q);
        inputs.onTogglePlay = [bar] {
            if (bar) bar->togglePlay();
        };
        inputs.onStop = [bar] {
            if (bar) bar->stop();
        };
        inputs.onVolume = [bar](double v) {
            if (bar) bar->setVolume(v);  // the volume a mute restores stays
        };
        inputs.onOpenTuner = [bar] {
            if (bar) bar->openSecretTuner();
        };
        NowPlayingSheet::open(q, playback.service(), playback.audio(), std::move(inputs));
    }

    // ---- the hidden tuner ----
    void _openSecretTuner() {
        haptic(HapticKind::heavy);
        QPointer<MiniPlayerBar> bar(q);
        auto *screen = new SecretTunerScreen(
            _buildTunerStations(),
            [bar](const TunerStation &st) {
                if (bar) bar->_d->playback.playStationById(st.id, /*withHaptic=*/false);
            },
            playback.service().scheduler());
        // The keyboard comes back to where it was (the sheet, or this bar) when the tuner closes.
        QPointer<QWidget> focus(QApplication::focusWidget());
        PageStack::of(q)->push(tunerRoute(screen), [focus](const QVariant &) {
            if (focus && focus->isVisible()) focus->setFocus(Qt::OtherFocusReason);
        });
    }

    // One snapshot per station of the service, in its order; later polls do not reach the tuner.
    std::vector<TunerStation> _buildTunerStations() const {
        const LiveRadioService &service = playback.service();
        std::vector<TunerStation> out;
        out.reserve(service.stations().size());
        for (const Station &s : service.stations()) {
            const std::optional<LiveStatus> status = service.statusOf(s.id);
            out.push_back(TunerStation::of(s, status ? &*status : nullptr, StationArt::of(s.id).primary));
        }
        return out;
    }

    // The visible box, without the margin kept for the glow. Painting, button layout and mouse
    // hits all use it, so they agree on the edge.
    QRectF box() const { return QRectF(q->rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin); }
};

MiniPlayerBar::MiniPlayerBar(LiveRadioService &service, AudioLink audio, QWidget *parent)
    : QWidget(parent), _d(std::make_unique<State>(this, service, std::move(audio))) {
    registerAccessible<MiniPlayerBar>([](QWidget *w) { return new MiniPlayerAccessible(w); });
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kBoxHeight + 2 * kGlowMargin);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _d->volumeButton = new IconButton(kVolumeSide, kVolumeSide / 2.0, this);
    _d->volumeButton->setCheckable(true);  // checked while muted
    _d->volumeButton->setAccessibleName(kMuteToggleName);
    _d->volumeButton->setOnTap([this] { _d->_toggleVolume(); });
    _d->playButton = new PlayButton(this);
    _d->playButton->setOnTap([this] { _d->playback.togglePlay(); });
    // Tab goes from the bar to volume and then play, the order in which they stand from left to
    // right.
    setTabOrder(this, _d->volumeButton);
    setTabOrder(_d->volumeButton, _d->playButton);

    // Space plays or pauses while this bar can be seen; a focused button, tab or text field keeps
    // Space for itself. The window's first focus is the bar, where Space plays.
    markStartControl(this);
    addPlayPauseKey(this, [this] { _d->playback.togglePlay(); });

    // Start-up: follow the service, then the player.
    _d->playback.start();
    // Fills in texts and looks even when starting the binding reported nothing.
    _d->build();
}

// Defined here because the unique_ptr needs the complete State to delete it.
MiniPlayerBar::~MiniPlayerBar() = default;

void MiniPlayerBar::togglePlay() { _d->playback.togglePlay(); }
void MiniPlayerBar::playStationById(const QString &id, bool haptic) { _d->playback.playStationById(id, haptic); }
void MiniPlayerBar::toggleVolume() { _d->_toggleVolume(); }
void MiniPlayerBar::stop() { _d->playback.stop(); }
void MiniPlayerBar::openSecretTuner() { _d->_openSecretTuner(); }

void MiniPlayerBar::setVolume(double volume) {
    // Out-of-range values are clamped: 1.3 becomes 1, and -0.2 becomes 0, which shows as muted.
    // Only the current volume is assigned; the rest of _volume stays.
    _d->_volume.volume = std::clamp(volume, 0.0, 1.0);
    _d->build();
    _d->playback.setVolume(_d->_volume.volume);
}

PlayState MiniPlayerBar::playState() const { return _d->playback.playState(); }
double MiniPlayerBar::volume() const { return _d->_volume.volume; }
QString MiniPlayerBar::firstLine() const { return _d->firstLine; }
QString MiniPlayerBar::secondLine() const { return _d->secondLine.text; }
IconButton *MiniPlayerBar::volumeButton() const { return _d->volumeButton; }
// Returned as its base class, since PlayButton is known in this source file only.
Tappable *MiniPlayerBar::playButton() const { return _d->playButton; }

QSize MiniPlayerBar::sizeHint() const { return {720, kBoxHeight + 2 * kGlowMargin}; }
QSize MiniPlayerBar::minimumSizeHint() const { return {260, kBoxHeight + 2 * kGlowMargin}; }

// Notices go above the bar: its buttons stay in reach while one shows.
void MiniPlayerBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    NoticeHost::of(this)->keepClearOf(this);
}

void MiniPlayerBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QRectF box = _d->box();
    // Laid out from the right edge. In a bar 720 wide with glow margin m, the play widget starts
    // at 720 - m - 4 - 64 = 652 - m, and the volume button at 652 - m - 4 - 38 = 610 - m.
    const int playX = static_cast<int>(box.right() - kPadRight - kPlayWidget);
    _d->playButton->move(playX, static_cast<int>(box.center().y() - kPlayWidget / 2.0));
    _d->volumeButton->move(playX - kButtonGap - kVolumeSide, static_cast<int>(box.center().y() - kVolumeSide / 2.0));
    // The cached picture depends on the box and on the volume button's position, where the texts
    // end.
    _d->_look.invalidate();
}

void MiniPlayerBar::paintEvent(QPaintEvent *event) {
    _d->_look.paint(this, event->region(), [this](QPainter &p) { paintLook(p); });
}

void MiniPlayerBar::paintLook(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool playing = _d->playback.playState() == PlayState::playing;
    const QRgb accent = playing ? palette::pink : palette::violet;
    const QRectF box = _d->box();
    paintBoxGlow(p, box, 20, withOpacity(accent, playing ? 0.18 : 0.08), 18, 1);
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, withOpacity(palette::night, 0.95));
    fill.setColorAt(1, withOpacity(palette::dusk, 0.95));
    p.setBrush(fill);
    p.setPen(QPen(withOpacity(accent, playing ? 0.5 : 0.25), 1));
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);

    const qreal textLeft = box.left() + kPadLeft;
    // Uses the position set in resizeEvent(): the texts stop 12 pixels before the volume button
    // and are elided there.
    const qreal textRight = _d->volumeButton->x() - 12;
    // A very narrow bar would give a negative width; zero is used instead.
    const qreal textWidth = std::max<qreal>(0, textRight - textLeft);
    drawElidedText(p, QRectF(textLeft, box.top() + 13, textWidth, 18), textFont(13, 800), Qt::white, _d->firstLine);
    drawElidedText(p, QRectF(textLeft, box.top() + 33, textWidth, 16), textFont(11, _d->secondLine.weight),
                   _d->secondLine.color, _d->secondLine.text);
    if (focusVisible(this)) paintFocusRing(p, box, 20);
}

void MiniPlayerBar::mousePressEvent(QMouseEvent *event) {
    // A press in the glow margin or with another button is ignored, so Qt offers it to the parent
    // widget.
    _d->_pressed = event->button() == Qt::LeftButton && _d->box().contains(event->position());
    if (!_d->_pressed) event->ignore();
}

void MiniPlayerBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_d->_pressed) {
        event->ignore();
        return;
    }
    _d->_pressed = false;
    // Released outside the box, the press is dropped without opening the sheet, so a click can
    // still be cancelled by dragging away.
    if (_d->box().contains(event->position())) _d->_openNowPlaying();
}

void MiniPlayerBar::openNowPlaying() { _d->_openNowPlaying(); }

void MiniPlayerBar::keyPressEvent(QKeyEvent *event) {
    // Auto-repeat is excluded so that holding the key down does not ask for the sheet again and
    // again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        _d->_openNowPlaying();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MiniPlayerBar::focusInEvent(QFocusEvent *event) {
    // The focus ring is part of the cached picture, so update() alone would repaint the old one
    // without it.
    _d->_look.invalidate();
    update();
    QWidget::focusInEvent(event);
}

bool MiniPlayerBar::event(QEvent *event) {
    // The ring's look may differ after this event, so the cached picture is dropped here too.
    if (event->type() == focusLookEvent()) _d->_look.invalidate();
    return QWidget::event(event);
}

void MiniPlayerBar::focusOutEvent(QFocusEvent *event) {
    // Drops the picture that still contains the ring.
    _d->_look.invalidate();
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace tamsel
