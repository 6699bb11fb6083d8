#pragma once
// The compact player: the current station's name, a line about what plays, a mute button and a
// round play/pause button. Space toggles play/pause while the bar is visible and focus is on no
// button, tab or text field. Each instance keeps its own view state (play state, volume); instances
// agree on what plays because they follow the same audio handler (through the AudioLink) and its
// wantPlaying flag.
//
// The bar's box is inset by kGlowMargin on every side of the widget, so its glow has room.
//
// Threading: UI thread only. The bar's subscriptions to the service and the player end with it;
// reports and notifications after that do nothing.

#include "live/records.h"
#include "radio/playback_binding.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tamsel {

class LiveRadioService;
class IconButton;
class Tappable;

class MiniPlayerBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGlowMargin = 12;
    static constexpr int kBoxHeight = 64;

    MiniPlayerBar(LiveRadioService &service, AudioLink audio, QWidget *parent = nullptr);
    ~MiniPlayerBar() override;

    // The bar's actions (the now-playing sheet offers them too).
    // Play or pause the current station; without one, a hint notice.
    void togglePlay();
    // Starts a station (select, buffering, play); an unavailable one shows a notice.
    void playStationById(const QString &id, bool haptic = true);
    // Mute, or restore the volume before the last mute.
    void toggleVolume();
    // A volume chosen elsewhere (the sheet's slider); does not change the volume a mute restores.
    void setVolume(double volume);
    void stop();
    // Opens the hidden tuner over the window with a snapshot of the stations; its tune-in button
    // plays through this bar. (The now-playing sheet's hold on the artwork leads here.)
    void openSecretTuner();
    // Opens the now-playing sheet over the window (a tap on the bar, Enter, or the press action of
    // the bar that assistive technology sees).
    void openNowPlaying();

    // What the bar shows now.
    PlayState playState() const;
    double volume() const;
    QString firstLine() const;
    QString secondLine() const;
    IconButton *volumeButton() const;
    Tappable *playButton() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void paintLook(QPainter &p);
    struct State;
    std::unique_ptr<State> _d;
};

}  // namespace tamsel
