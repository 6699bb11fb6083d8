#pragma once
// The radio tab: header, mini player bar, audio status banner, the station grid with its cards,
// the programme and play-history panels. Starts the live radio service on construction (the shell
// owns the service and keeps this screen alive while other tabs are shown), and answers the media
// keys' next and previous in the grid's order.
//
// Threading: UI thread only. The screen's subscriptions to the service and the player end with
// it; the service keeps running, and so does playback.

#include "live/records.h"
#include "radio/playback_binding.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tamsel {

class LiveRadioService;
class MiniPlayerBar;
class RefreshScrollArea;
class StationGrid;

class PlayerScreen : public QWidget {
    Q_OBJECT
public:
    // onOpenWeather: called by the extras tile ("Wetter & mehr"); the shell shows its weather tab.
    PlayerScreen(LiveRadioService &service, AudioLink audio, std::function<void()> onOpenWeather = {},
                 QWidget *parent = nullptr);
    ~PlayerScreen() override;

    // Lays the screen out again from the present state: the service, the play state and the audio
    // status (call it when the status changes).
    void rebuild();
    // Starts a station as a tap on its card does.
    void playStationById(const QString &id);

    PlayState playState() const;
    MiniPlayerBar *miniPlayer() const;
    StationGrid *grid() const;
    RefreshScrollArea *list() const;

private:
    struct State;
    std::unique_ptr<State> _d;
};

}  // namespace tamsel
