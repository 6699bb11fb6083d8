#pragma once
// The hidden FM-dial page: a top bar with the close button and the title, the signal window that
// tells what the needle is on (a station, nothing, or the ghost station), the dial with its scale,
// needle and station markers, and, while the needle rests on an available station, the button
// that switches playback to it and closes the tuner. Shown over the whole window with tunerRoute.
//
// Input: a horizontal mouse drag turns the dial as a finger would and a fast release flings it;
// the wheel and a touchpad's scroll turn it too; Left and Right step 0.1 MHz; Page Up and Page
// Down glide to the next station above or below. A pause of 400 ms after the last wheel step or
// key settles the dial as a release would. Enter presses the tune-in button, Escape closes.
//
// Time: one frame ticker of the window's clock drives the dial's motion, its glow (1600 ms each
// way), the noise (900 ms) and the ghost's Morse cycle; frames stop while the page cannot be
// seen. Per frame the dial repaints, and the signal window while it shows the static, the ghost
// card or a cross-fade (260 ms) between contents; nothing else does.
//
// Threading: UI thread only. After closing (close button, tune-in, Escape) nothing moves the dial.

#include "platform/clock.h"
#include "tuner/tuner_model.h"
#include "tuner/tuner_station.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tamsel {

class DialPicture;
class FrameTicker;
class SecretTunerScreen;
class Tappable;

// The dial area: paints the scale from the model and turns it by mouse, wheel and keys.
class TunerDial : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kSettleAfter{400};  // after the last wheel step or arrow key
    static constexpr double kMaxFlingPxPerSecond = 8000;

    TunerDial(TunerModel &model, std::shared_ptr<Scheduler> scheduler, QWidget *parent = nullptr);
    ~TunerDial() override;
    void setGlow(double glowFactor) { _glow = glowFactor; }
    double glow() const { return _glow; }
    // Left, Right, Page Up and Page Down; false for other keys.
    bool handleKey(QKeyEvent *event);
    // Moves the dial by mhz as a step of a wheel or key burst (the burst settles 400 ms later).
    void nudge(double mhz);
    bool isNudging() const { return _nudging; }
    // The station above (up) or below the needle, by frequency; none at the end.
    std::optional<double> nextStation(bool up) const;
    // "Skala 96,5 MHz, eingerastet: Pop" and the like.
    QString spokenState() const;
    TunerModel &model() const { return *_model; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void _endNudge(bool settle);
    double _releaseSpeed(qint64 releaseMs, double releaseX) const;

    TunerModel *_model;
    std::shared_ptr<Scheduler> _scheduler;
    double _glow = 0.75;
    std::unique_ptr<DialPicture> _picture;  // what a frame of the resting dial copies
    bool _pressed = false;
    bool _dragging = false;
    double _pressX = 0;
    double _lastX = 0;
    struct Sample {
        qint64 ms;
        double x;
    };
    std::vector<Sample> _samples;
    bool _nudging = false;
    TimerHandle _settle;
};

// The signal window: the station card, the static or the ghost card, cross-fading over 260 ms
// when what it shows changes. Its widget has room around the window for the soft shadow.
class SignalWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 28;  // shadow: blur 24, spread 2
    static constexpr int kHeight = 186;
    static constexpr Millis kFade{260};
    enum class Kind { station, noise, ghost };

    explicit SignalWindow(QWidget *parent = nullptr);
    // Shows the content with this identity ("ghost", "static", "st_" + id) from now on.
    void setContent(const QString &identity, Kind kind, const TunerStation *station, double mhz);
    // One frame at the screen's time now.
    void advance(Millis now);
    QString identity() const;
    // The opacities of the contents on screen, oldest first, with their identities.
    std::vector<std::pair<QString, double>> layers() const;
    // Whether the next frame repaints (static, ghost card or a fade on screen).
    bool animates() const;
    QRectF window() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layer {
        QString identity;
        Kind kind;
        TunerStation station;
        double mhz;
        Millis shownAt;
        double opacity;
        bool incoming;
    };
    void _describe();
    std::vector<Layer> _layers;
    QPixmap _chrome;  // background, shadow, panel and border at the present size
    Millis _now{0};
    std::optional<Millis> _noiseStart;
};

class SecretTunerScreen : public QWidget {
    Q_OBJECT
public:
    using OnTune = std::function<void(const TunerStation &)>;

    SecretTunerScreen(std::vector<TunerStation> stations, OnTune onTune, std::shared_ptr<Scheduler> scheduler,
                      QWidget *parent = nullptr);
    ~SecretTunerScreen() override;

    TunerModel &model() const { return *_model; }
    TunerDial *dial() const { return _dial; }
    SignalWindow *signalWindow() const { return _signal; }
    Tappable *closeButton() const { return _closeButton; }
    Tappable *tuneInButton() const { return _tuneIn; }
    FrameTicker *frameTicker() const { return _ticker; }
    // The tune-in button's label: "POP EINSCHALTEN".
    QString tuneInText() const { return _tuneInText; }

    // One display frame, sinceStart after the screen's first layout (the frame clock calls this).
    void frame(Millis sinceStart);
    // Plays the locked station through onTune and closes; nothing unless it is available.
    void tuneIn();
    // Closes the tuner (the page's closing transition follows); playback stays as it is.
    void closeTuner();
    bool isClosing() const { return _closing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _sync();
    void _layout();

    std::unique_ptr<TunerModel> _model;
    OnTune _onTune;
    TunerDial *_dial;
    SignalWindow *_signal;
    Tappable *_closeButton;
    Tappable *_tuneIn;
    FrameTicker *_ticker;
    QString _tuneInText;
    std::optional<Millis> _lastFrame;
    bool _started = false;
    bool _closing = false;
    double _hintTop = 0;
};

}  // namespace tamsel
