#pragma once
// The now-playing sheet: the large view of the selected station that slides up over the window
// when the listener taps the mini player bar. It shows the station's art as a big animated disc
// (press and hold it to reveal the hidden tuner), the station and what it plays, the stream's
// facts, the listener trend (a tap opens the trend table), play/stop/mute with a volume slider,
// the last tracks with a copy button each, and a hint.
//
// The sheet owns no playback logic: play/pause, stop, volume and the tuner are the bar's actions,
// handed in when it opens. It follows the audio handler's player reports on its own (what the
// player reports, without the listener's wish for sound) and rebuilds on every notification of the
// live radio service. Its volume starts at the bar's and then changes only by its own slider and
// mute button; its mute remembers its own last volume.
//
// Motion: the art's phase advances one cycle per 6 s only while playing and resumes where it
// stopped; the play button's glow breathes 2 s each way. Only the disc (with its shadow) and the
// play button repaint per frame, and only while the window can be seen; the blurred shadows are
// pictures made once per look.
//
// Keyboard: Tab walks the sheet's controls, Escape closes it, Space plays or pauses (through the
// bar's key), arrows move the volume slider, holding Enter on the focused disc works as a hold.
//
// Threading: UI thread only. Reports and notifications after the sheet closed do nothing.

#include "live/records.h"
#include "platform/clock.h"
#include "radio/playback_binding.h"
#include "radio/station_view.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace tamsel {

class LiveRadioService;
class HoldToReveal;
class IconButton;
class Tappable;

// ---- view logic ----------------------------------------------------------------------------------

struct SheetLine {
    QString text;
    QColor color;
    int weight = 400;
    int size = 13;
    bool operator==(const SheetLine &) const = default;
};
// The now-playing lines: buffering text; else the tagline without a display text; else the
// display text and under it the format label or "Live-Stream".
std::vector<SheetLine> sheetLines(const Station &station, PlayState playState, const LiveStatus *status);

struct SheetChip {
    char16_t icon = 0;
    QString text;
    bool operator==(const SheetChip &) const = default;
};
// Listeners, bitrate and sample rate always (0 without a status); "Stereo" for 2 channels; the peak
// when above 0.
std::vector<SheetChip> sheetChips(const LiveStatus *status);

// "67%": the volume in per cent, rounded.
QString volumePercentText(double volume);
inline constexpr size_t kSheetHistoryRows = 6;
// The history entries the sheet lists: the first 6 in stored order (newest first).
std::vector<TrackPlay> sheetHistory(const std::vector<TrackPlay> &history);

// The breathing glow's time base: 0 to 1 in 2 s and back in 2 s.
double glowAt(std::chrono::milliseconds elapsed);
// The glow factor G = 0.5 + 0.5 × glow.
inline double glowFactor(double glow) { return 0.5 + 0.5 * glow; }

struct DiscLook {
    bool coloured = false;  // the art's primary colour, else black
    double shadowOpacity = 0.4;
    double shadowBlur = 24;
    double shadowSpread = 0;
    double intensity = 0.75;
    bool operator==(const DiscLook &) const = default;
};
DiscLook discLook(bool playing, double g);

struct PlayGlow {
    bool pink = false;
    double opacity = 0.45;
    double blur = 22;
    bool operator==(const PlayGlow &) const = default;
};
PlayGlow sheetPlayGlow(bool playing, double g);

// The art's phase: while running it advances one unit per 6 s from where it stood, wrapping at 1;
// stopped, it holds its value.
class ArtPhase {
public:
    static constexpr std::chrono::milliseconds kCycle{6000};
    void start(std::chrono::milliseconds now);
    void stop(std::chrono::milliseconds now);
    bool isRunning() const { return _running; }
    double value(std::chrono::milliseconds now) const;

private:
    bool _running = false;
    double _base = 0;
    std::chrono::milliseconds _since{0};
};

// ---- the sheet -----------------------------------------------------------------------------------

struct NowPlayingInputs {
    PlayState initialPlayState = PlayState::idle;
    double initialVolume = 1.0;
    std::function<void()> onTogglePlay;
    std::function<void()> onStop;
    std::function<void(double)> onVolume;
    std::function<void()> onOpenTuner;
};

class NowPlayingSheet : public QWidget {
    Q_OBJECT
public:
    NowPlayingSheet(LiveRadioService &service, AudioLink audio, NowPlayingInputs inputs, QWidget *parent = nullptr);
    ~NowPlayingSheet() override;

    // Opens the sheet (inside its drag-to-dismiss wrapper) as a bottom sheet over the window of
    // anyWidgetInWindow.
    static NowPlayingSheet *open(QWidget *anyWidgetInWindow, LiveRadioService &service, AudioLink audio,
                                 NowPlayingInputs inputs);

    // What the sheet shows now.
    PlayState playState() const;
    double volume() const;
    bool isEmpty() const;  // no selected station
    std::vector<SheetLine> lines() const;
    std::vector<SheetChip> chips() const;
    QString volumeText() const;
    int historyRows() const;
    bool hasTrendCard() const;
    double artPhase() const;
    bool artRunning() const;

    QScrollArea *scrollArea() const;
    HoldToReveal *hold() const;
    Tappable *playButton() const;
    IconButton *stopButton() const;
    IconButton *muteButton() const;
    IconButton *favouriteButton() const;
    Tappable *trendCard() const;
    QWidget *volumeSlider() const;
    std::vector<IconButton *> copyButtons() const;
    // Sets the slider as a drag or an arrow key would (0..1).
    void slideVolumeTo(double volume);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct State;
    std::unique_ptr<State> _d;
};

}  // namespace tamsel
