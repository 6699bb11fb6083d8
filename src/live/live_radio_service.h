#pragma once
// LiveRadioService: the one shared source of live data for the window.
//
// It loads the station list, polls the stream statuses of all stations every 15 s while polling is
// not paused, keeps the selected station and the single favourite, records per-station play
// histories and listener trends from the polls, and holds the weekly programme. It is observable:
// after every change it calls its listeners synchronously, in registration order.
//
// Contract:
// - No operation reports an error to its caller. Every network or parsing failure is logged as one
//   line ("stations error: ", "statuses error: ", "schedule error: " + the error) and the previous
//   data stays. An answer cut to the readers' limits (live_parse.h) is used as cut and logged the
//   same way. Big answers are read on the worker thread (platform/worker.h). A listener that throws is logged
//   ("listener error: " + the error) and the other listeners are still called; what escapes a poll that nobody awaits
//   (the timer's, the one of resumePolling) is logged as "status poll error: " + the error, and polling goes on.
// - The lists and maps are the service's own; readers get them by reference, only to read, and only
//   until the next notification.
// - dispose() ends the service: polling stops, listeners are dropped, operations still in flight
//   complete but notify nobody. Destroying the service disposes it; operations in flight then stop
//   at their next wait without touching it.
// - A listener is registered for as long as the Subscription that addListener returned lives (or
//   until it is cancelled). A listener removed during a notification is not called from then on,
//   also within that notification; a listener added during one is called from the next
//   notification on. A listener may destroy the service; a Subscription may outlive it.
//
// Threading: UI thread only; operations interleave only at their waits.

#include "live/history.h"
#include "live/records.h"
#include "live/settings.h"
#include "platform/clock.h"
#include "platform/event_stream.h"
#include "platform/http_client.h"
#include "platform/local_prefs.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tamsel {

// Time-outs of the three live endpoints.
struct LiveTimeouts {
    Millis stations{10000};
    Millis statuses{8000};
    Millis schedule{10000};
};

inline constexpr Millis kStatusPollPeriod{15000};

class LiveRadioService : public QObject {  // a QObject for QPointer: no signals
public:
    LiveRadioService(std::shared_ptr<HttpClient> http, const Clock &clock, std::shared_ptr<Scheduler> scheduler,
                     LocalPrefs &prefs, LiveSettings settings, LiveTimeouts timeouts = {});
    ~LiveRadioService();
    LiveRadioService(const LiveRadioService &) = delete;
    LiveRadioService &operator=(const LiveRadioService &) = delete;

    // ---- operations that complete later (none reports an error) ----

    // Reads the stored favourite, loads the stations, selects the favourite (or the first playable
    // station) unless something is selected already, loads the programme and polls the statuses
    // together, then starts the 15 s polling timer.
    QCoro::Task<> start();
    // Reloads the programme and the statuses together (and first the stations when there are none).
    // Leaves the polling timer alone.
    QCoro::Task<> refresh();
    // Makes the station the favourite, or clears the favourite when it already is; notifies at once,
    // then stores the choice ("" for none).
    QCoro::Task<> toggleFavourite(QString id);

    // ---- immediate operations ----

    // Selects the station and notifies, unless it is selected already. Does not start playback.
    void select(const QString &id);
    // Stops polling (window in the background). No-op when paused already.
    void pausePolling();
    // Restarts the 15 s period and polls at once. No-op when not paused.
    void resumePolling();
    void dispose();

    // Listener registration: the listener is called until the returned Subscription is cancelled or
    // destroyed.
    [[nodiscard]] Subscription addListener(std::function<void()> listener);
    // How many listeners are registered now (cancelled ones not counted).
    std::size_t listenerCount() const;

    // Installed by the radio tab: whether the listener hears the selected station now. Play history
    // is recorded only while it says so.
    void setIsPlaying(std::function<bool()> isPlaying) { _isPlaying = std::move(isPlaying); }
    // Called when a status poll gets an answer after one that got none: the network, or the
    // stream server, is back (the audio handler then stops waiting out its back-off).
    void setOnServerBack(std::function<void()> onBack) { _onServerBack = std::move(onBack); }

    // ---- state ----

    const std::vector<Station> &stations() const { return _stations; }
    // The latest statuses, in document order; an id may be present with no status.
    const StatusMap &statuses() const { return _statuses; }
    const std::vector<ShowSlot> &schedule() const { return _schedule; }
    const std::optional<QString> &selectedId() const { return _selectedId; }
    const std::optional<QString> &favouriteId() const { return _favouriteId; }
    bool isFavourite(const QString &id) const { return _favouriteId == id; }
    // True until the first station load has finished, successfully or not.
    bool loading() const { return _loading; }
    // True from the first successful status poll on: the live counts mean something.
    bool statusesLoaded() const { return _statusesLoaded; }
    bool pollingPaused() const { return _paused; }
    const LiveSettings &settings() const { return _settings; }
    // The clock and scheduler the service runs on; screens over it take their time from them too.
    const Clock &clock() const { return *_clock; }
    const std::shared_ptr<Scheduler> &scheduler() const { return _scheduler; }

    // ---- queries ----

    std::optional<Station> selected() const { return stationById(_selectedId); }
    std::optional<Station> stationById(const std::optional<QString> &id) const;
    std::optional<LiveStatus> statusOf(const std::optional<QString> &id) const;
    // The same without a copy: valid until the statuses change; nullptr for none.
    const LiveStatus *findStatus(const QString &id) const;
    // Newest first, at most 40 entries; empty for none or an unknown station. Histories and trends
    // are kept for the stations of the current list only: those of a station that leaves the list
    // are dropped with it.
    const std::vector<TrackPlay> &historyOf(const std::optional<QString> &id) const;
    // Oldest first, at most 80 samples.
    const std::vector<ListenerSample> &trendOf(const QString &id) const;
    // Sum of listeners over the current statuses; a missing status counts 0.
    std::int64_t totalListeners() const;
    // The slot on air now, by the local time of the clock.
    std::optional<ShowSlot> currentShow() const;
    // The slot that starts next; wraps to the week's first slot after the last one.
    std::optional<ShowSlot> nextShow() const;

private:
    QCoro::Task<> _loadStations();
    QCoro::Task<> _pollStatuses();
    QCoro::Task<> _loadSchedule();
    std::optional<QString> _firstPlayableId() const;
    void _startTimer();
    void _recordTrend();
    void _recordHistory();
    void _notify();

    struct ListenerSlot : detail::ListenerSlot {
        std::function<void()> fn;
    };

    std::shared_ptr<HttpClient> _http;
    const Clock *_clock;
    std::shared_ptr<Scheduler> _scheduler;
    LocalPrefs *_prefs;
    LiveSettings _settings;
    LiveTimeouts _timeouts;

    std::vector<Station> _stations;
    IdIndex _stationIndex;
    StatusMap _statuses;
    IdIndex _statusIndex;
    std::vector<ShowSlot> _schedule;
    HistoryMap _history;
    TrendMap _trends;
    std::optional<QString> _selectedId;
    std::optional<QString> _favouriteId;
    bool _loading = true;
    bool _statusesLoaded = false;
    std::function<bool()> _isPlaying;
    std::function<void()> _onServerBack;
    bool _statusesUnreachable = false;  // the last status poll got no answer
    TimerHandle _timer;
    bool _paused = false;
    bool _disposed = false;

    // In registration order; a cancelled slot stays until the next registration or notification.
    std::vector<std::shared_ptr<ListenerSlot>> _listeners;
    // Expires with the service; coroutines hold a weak reference and stop when it is gone.
};

}  // namespace tamsel
