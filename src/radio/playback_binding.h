#pragma once
// What every screen that shows or drives playback shares: how it reaches the audio side, and one
// binding object that owns the screen's subscriptions to the live radio service and to the audio
// handler's player reports, maps the reports to the screen's play state, and starts, pauses and
// stops stations.
//
// Screens get the service and an AudioLink through their constructors and never read the
// start-up's globals: the app root builds the one AudioLink of the program from them.
//
// Threading: UI thread only. A binding's subscriptions end with it; reports and notifications
// after that do nothing, and tasks it started finish without touching it.

#include "audio/fm_base_handler.h"
#include "live/records.h"
#include "platform/event_stream.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tamsel {

class LiveRadioService;

// What the start-up reports about the audio side, for the radio tab's banner.
struct AudioStatus {
    bool shown = false;     // the banner is up
    bool serviceOk = true;  // the background media-session service runs (the banner is then clear)
    QString text;
    QColor colour;
};

// How screens reach the audio side. Both parts may be empty: no sound, no banner.
struct AudioLink {
    // The audio handler now; start-up may replace it, so screens ask again on every build.
    std::function<FmBaseHandler *()> handler;
    std::function<AudioStatus()> status;

    FmBaseHandler *currentHandler() const { return handler ? handler() : nullptr; }
    AudioStatus currentStatus() const { return status ? status() : AudioStatus{}; }
};

// How a screen reads the player's reports. The radio tab and the mini player bar consult the
// handler's wantPlaying flag (a stream that is still connecting after a tap shows as buffering);
// the now-playing sheet shows what the player reports, except while the handler brings the sound
// back by itself (wantPlaying set and no audio interruption holding it: a dropout being
// reconnected, a start under way), which it shows as buffering like the bar. So its button pauses
// a reconnect, as the bar's does, instead of offering "play" while one is due. A player that an
// interruption paused shows as paused there.
enum class ReportMapping { withWantPlaying, reportOnly };

PlayState playStateFor(const PlayerReport &report, ReportMapping mapping, bool wantPlaying, bool interrupted = false);

// Where the media session's next or previous goes: the available station after (or before) the
// current one in the grid's order, wrapping around; without a current station the first (or
// last) available one; the current one again when it is the only one. None without any.
std::optional<QString> skipTarget(const std::vector<Station> &stations, const std::optional<QString> &currentId,
                                  SkipDirection direction);

class PlaybackBinding {
public:
    // owner: where notices appear; onChange: rebuilds the screen (called after every service
    // notification and player report, and by the actions below).
    PlaybackBinding(LiveRadioService &service, AudioLink audio, ReportMapping mapping, QWidget *owner,
                    std::function<void()> onChange);
    ~PlaybackBinding();
    PlaybackBinding(const PlaybackBinding &) = delete;
    PlaybackBinding &operator=(const PlaybackBinding &) = delete;

    // Starts following the service. Player reports are followed from the first follow() on.
    void start();
    // Makes this binding answer the media session's next and previous (media keys) and tell it
    // whether there is a station to move to. Only the screen whose order they follow (the radio
    // tab) does. Call before start().
    void answerSkips() { _answersSkips = true; }
    // Makes this binding show a notice when the handler stops trying a stream the server refuses
    // (one screen does, so the listener hears it once). Call before start().
    void tellRefusals() { _tellsRefusals = true; }
    // Subscribes to the player reports of the handler the link gives now, unless it is the one
    // followed already. Screens call it at the start of every build; the stream replays its
    // latest report inside, which may rebuild the screen once more.
    void follow();

    // Maps the followed handler's latest report again, after another screen's action changed what
    // the handler wants (a pause of a reconnect brings no report of its own).
    void remap();

    LiveRadioService &service() const { return *_service; }
    const AudioLink &audio() const { return _audio; }
    FmBaseHandler *handler() const { return _audio.currentHandler(); }
    bool wantsPlaying() const;

    PlayState playState() const { return *_playState; }
    // The state to show until the first report (a screen opened with another screen's state).
    void setPlayState(PlayState state) { *_playState = state; }
    // Answers whether this binding's screen hears its station; false once the binding is gone.
    std::function<bool()> isPlayingTest() const;
    // The station this screen last played or saw selected; else the service's selection.
    std::optional<Station> current() const;
    const std::optional<Station> &station() const { return _station; }

    // ---- actions (visible state is set at once and corrected by the next report) ----

    // Starts a station: selects it, sets wantPlaying, shows buffering, plays. An unavailable one
    // only shows its notice.
    void playStationById(const QString &id, bool withHaptic = true);
    // Pauses while playing or buffering, else plays the current station; without one, a hint.
    void togglePlay();
    void stop();
    void setVolume(double volume);
    // Plays the skip target as a tap on its card does.
    void skip(SkipDirection direction);

private:
    void _onPlayerReport(const PlayerReport &report);
    void _onServiceChanged();
    void _publishNowPlaying();
    void _publishCanSkip();
    void _setWantsPlaying(bool want);
    void _notice(const QString &text);

    LiveRadioService *_service;
    AudioLink _audio;
    ReportMapping _mapping;
    QPointer<QWidget> _owner;
    std::function<void()> _onChange;

    // Shared with the service's isPlaying test, which outlives a screen that is gone.
    std::shared_ptr<PlayState> _playState = std::make_shared<PlayState>(PlayState::idle);
    std::optional<Station> _station;
    FmBaseHandler *_followed = nullptr;
    bool _answersSkips = false;
    bool _tellsRefusals = false;
    Subscription _serviceSubscription;
    Subscription _playerSubscription;
    Subscription _skipSubscription;
    Subscription _refusalSubscription;
};

}  // namespace tamsel
