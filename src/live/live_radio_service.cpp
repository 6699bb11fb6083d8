/*
 * Fetches the stations, the weekly programme and the stream statuses over HTTP, passes the answers
 * through readAnswer, moves the results into members and calls the listeners through _notify.
 * start() fixes the order: stored favourite, stations, selection, then programme and statuses side
 * by side, then the timer whose ticks run further status polls. Stations and statuses each come
 * with an index of positions into them, so list and index are replaced together and lookups by id
 * go through the index. Trends and history are derived from statuses just stored, before listeners
 * hear of them. A callback may destroy the service, which is why a QPointer is tested before
 * members are touched again.
 */
#include "live/live_radio_service.h"

#include "live/live_parse.h"
#include "live/schedule.h"
#include "platform/debug_log.h"
#include "platform/detached.h"
#include "platform/worker.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace tamsel {

namespace {

const QString kStationsPath = QStringLiteral("/fm/api/stations");
const QString kStatusesPath = QStringLiteral("/api/stream/statuses");
const QString kSchedulePath = QStringLiteral("/fm/api/schedule");

const QString kStationsError = QStringLiteral("stations error: ");
const QString kStatusesError = QStringLiteral("statuses error: ");
const QString kScheduleError = QStringLiteral("schedule error: ");
const QString kPollError = QStringLiteral("status poll error: ");

// Read on the worker when big, so the index is made there too.
struct StationsRead {
    ParseResult<std::vector<Station>> parsed;
    // Holds positions in parsed.value, so it fits that vector alone; both are moved into the
    // service in one step.
    IdIndex index;
};
StationsRead readStations(const QString &body) {
    StationsRead read{parseStations(body), {}};
    // Built from the value already in its final place in the result, after any cut the parser
    // made.
    read.index = indexStations(read.parsed.value);
    return read;
}

struct StatusesRead {
    ParseResult<StatusMap> parsed;
    IdIndex index;
};
StatusesRead readStatuses(const QString &body) {
    StatusesRead read{parseStatuses(body), {}};
    read.index = indexStatuses(read.parsed.value);
    return read;
}

}  // namespace

// Starts nothing: no request and no timer before start(). The clock and the preferences are kept
// as plain pointers, so both must outlive the service; the HTTP client and the scheduler are
// shared.
LiveRadioService::LiveRadioService(std::shared_ptr<HttpClient> http, const Clock &clock,
                                   std::shared_ptr<Scheduler> scheduler, LocalPrefs &prefs, LiveSettings settings,
                                   LiveTimeouts timeouts)
    : _http(std::move(http)),
      _clock(&clock),
      _scheduler(std::move(scheduler)),
      _prefs(&prefs),
      _settings(std::move(settings)),
      _timeouts(timeouts) {}

// Disposing here is required, not just tidy: the timer callback holds a raw this, and
// Subscriptions may still share the listener slots.
LiveRadioService::~LiveRadioService() { dispose(); }

// ---- operations that complete later -------------------------------------------------------------
//
// Every coroutine keeps a QPointer to the service and returns at once after a wait if the service
// was destroyed meanwhile. Members are touched only while it holds.

QCoro::Task<> LiveRadioService::start() {
    const QPointer<LiveRadioService> alive(this);
    const QString key = QString::fromLatin1(kFavouriteStationKey);
    const std::optional<QString> stored = co_await _prefs->get(key);
    if (!alive) co_return;
    // An empty stored text means no favourite, because toggleFavourite writes "" when it clears
    // one.
    _favouriteId = (stored && !stored->isEmpty()) ? stored : std::nullopt;

    co_await _loadStations();
    if (!alive) co_return;
    // Comes after the station load because _firstPlayableId reads _stations. A selection made
    // during the waits above wins. Nothing is notified here; the loads that follow do that.
    if (!_selectedId) _selectedId = _favouriteId ? _favouriteId : _firstPlayableId();

    // Both tasks are created before either is awaited. A QCoro task runs at once up to its first
    // wait, so the two requests are under way together; awaiting each call directly would run them
    // one after the other.
    auto schedule = _loadSchedule();
    auto statuses = _pollStatuses();
    co_await schedule;
    co_await statuses;
    if (!alive) co_return;
    // _startTimer does nothing when polling was paused or the service disposed during the waits.
    _startTimer();
}

QCoro::Task<> LiveRadioService::refresh() {
    const QPointer<LiveRadioService> alive(this);
    if (_stations.empty()) {
        co_await _loadStations();
        if (!alive) co_return;
    }
    auto schedule = _loadSchedule();
    auto statuses = _pollStatuses();
    co_await schedule;
    co_await statuses;
}

QCoro::Task<> LiveRadioService::toggleFavourite(QString id) {
    // With "a" as favourite, toggling "a" clears it and toggling "b" replaces it, so there is one
    // favourite at most.
    _favouriteId = (_favouriteId == id) ? std::nullopt : std::optional<QString>(id);
    // Taken before notifying: a listener may end the service.
    LocalPrefs *prefs = _prefs;
    const QString key = QString::fromLatin1(kFavouriteStationKey);
    const QString value = _favouriteId.value_or(QString());
    // From here on the coroutine uses locals alone, so it needs no QPointer test even when a
    // listener destroys the service.
    _notify();
    co_await prefs->set(key, value);
}

QCoro::Task<> LiveRadioService::_loadStations() {
    const QPointer<LiveRadioService> alive(this);
    // The local copy keeps the client alive until the request ends, even if the service and its
    // own reference go away during the wait.
    const std::shared_ptr<HttpClient> http = _http;
    const QUrl url = _settings.apiUrl(kStationsPath);
    const HttpResponse response = co_await http->get(url, _timeouts.stations);
    if (!alive) co_return;

    if (response.failed()) {
        debugLog(kStationsError, response.error);
    } else if (response.status == 200) {
        StationsRead read = co_await readAnswer(response.body, readStations);
        if (!alive) co_return;
        auto &parsed = read.parsed;
        if (!parsed.cut.isEmpty()) debugLog(kStationsError, parsed.cut);
        if (parsed.kind == parsed.ok) {
            _stations = std::move(parsed.value);
            _stationIndex = std::move(read.index);
            // Must follow the move of the index: it has to judge trends and histories by the new
            // list, not by the one just replaced.
            forgetUnlisted(_trends, _history, _stationIndex);
        } else {
            debugLog(kStationsError, parsed.error);
        }
    }
    // Reached after a failed request, a status other than 200 and an unreadable answer as well, so
    // that loading() turns false even when no stations came.
    _loading = false;
    _notify();
}

QCoro::Task<> LiveRadioService::_pollStatuses() {
    const QPointer<LiveRadioService> alive(this);
    const std::shared_ptr<HttpClient> http = _http;
    const QUrl url = _settings.streamUrl(kStatusesPath);
    const HttpResponse response = co_await http->get(url, _timeouts.statuses);
    if (!alive) co_return;

    if (response.failed()) {
        debugLog(kStatusesError, response.error);
        // Remembered until a later poll gets an answer, which then triggers _onServerBack.
        _statusesUnreachable = true;
        _notify();
        co_return;
    }
    // exchange clears the flag and yields its old value, so the hook runs once per outage, not at
    // each good poll. It comes before the status check because even an answer such as 500 shows
    // that the server can be reached again.
    if (std::exchange(_statusesUnreachable, false) && _onServerBack) _onServerBack();
    if (response.status != 200) co_return;  // dropped silently
    StatusesRead read = co_await readAnswer(response.body, readStatuses);
    if (!alive) co_return;
    auto &parsed = read.parsed;
    if (!parsed.cut.isEmpty()) debugLog(kStatusesError, parsed.cut);
    // An ignored answer leaves the old statuses in place, with neither a log line for it nor a
    // notification.
    if (parsed.kind == parsed.ignored) co_return;
    if (parsed.kind == parsed.failed) {
        debugLog(kStatusesError, parsed.error);
        _notify();
        co_return;
    }
    // Order matters from here to the notification: the index holds positions in the new statuses,
    // _recordTrend reads those statuses, and _recordHistory looks the selected station up through
    // the index.
    _statuses = std::move(parsed.value);
    _statusIndex = std::move(read.index);
    _statusesLoaded = true;
    _recordTrend();
    _recordHistory();
    _notify();
}

QCoro::Task<> LiveRadioService::_loadSchedule() {
    const QPointer<LiveRadioService> alive(this);
    const std::shared_ptr<HttpClient> http = _http;
    const QUrl url = _settings.apiUrl(kSchedulePath);
    const HttpResponse response = co_await http->get(url, _timeouts.schedule);
    if (!alive) co_return;

    if (response.failed()) {
        debugLog(kScheduleError, response.error);
    } else if (response.status == 200) {
        auto parsed = co_await readAnswer(response.body, parseSchedule);
        if (!alive) co_return;
        if (!parsed.cut.isEmpty()) debugLog(kScheduleError, parsed.cut);
        // An outcome other than ok or failed keeps the old programme without a log line.
        if (parsed.kind == parsed.ok)
            _schedule = std::move(parsed.value);
        else if (parsed.kind == parsed.failed)
            debugLog(kScheduleError, parsed.error);
    }
    _notify();
}

// ---- immediate operations -----------------------------------------------------------------------

void LiveRadioService::select(const QString &id) {
    // The id is not checked against the station list; for an unlisted one selected() gives none.
    if (_selectedId == id) return;
    _selectedId = id;
    _notify();
}

void LiveRadioService::pausePolling() {
    if (_paused) return;
    _paused = true;
    // Stops further ticks, but a poll already in flight still stores its result and notifies.
    _timer.cancel();
}

void LiveRadioService::resumePolling() {
    if (!_paused) return;
    // Cleared first, since _startTimer returns early while the flag is set.
    _paused = false;
    _startTimer();
    runDetached(_pollStatuses(), kPollError);
}

void LiveRadioService::dispose() {
    // Set so that a start() still waiting cannot create a new timer and operations in flight
    // notify nobody.
    _disposed = true;
    _timer.cancel();
    // Clearing the list is not enough: a running _notify holds a snapshot of the same slots and
    // goes by their active flag.
    for (const auto &slot : _listeners) slot->active = false;
    _listeners.clear();
}

std::size_t LiveRadioService::listenerCount() const {
    return static_cast<std::size_t>(
        std::count_if(_listeners.begin(), _listeners.end(), [](const auto &slot) { return slot->active; }));
}

void LiveRadioService::_startTimer() {
    // Cancelling first keeps at most one timer and makes the new period count from now.
    _timer.cancel();
    if (_paused || _disposed) return;
    _timer = _scheduler->periodic(kStatusPollPeriod, [this] {
        if (!_paused) runDetached(_pollStatuses(), kPollError);
    });
}

// Prefers the first available station, else takes the first of any kind: maintenance, available
// gives the second; maintenance, comingSoon gives the first. None comes back for an empty list
// alone.
std::optional<QString> LiveRadioService::_firstPlayableId() const {
    const auto it = std::find_if(_stations.begin(), _stations.end(),
                                 [](const Station &s) { return s.availability == Availability::available; });
    if (it != _stations.end()) return it->id;
    if (!_stations.empty()) return _stations.front().id;
    return std::nullopt;
}

void LiveRadioService::_recordTrend() { recordTrend(_trends, _statuses, _stationIndex, _clock->now()); }

void LiveRadioService::_recordHistory() {
    // Without an installed hook the answer counts as not playing, and no history is recorded.
    if (!_isPlaying || !_isPlaying()) return;
    if (!_selectedId) return;
    recordHistory(_history, *_selectedId, statusOf(_selectedId), _clock->now());
}

// ---- listeners ----------------------------------------------------------------------------------

Subscription LiveRadioService::addListener(std::function<void()> listener) {
    // Swept here too, so cancelled slots do not pile up while no notification happens.
    std::erase_if(_listeners, [](const auto &slot) { return !slot->active; });
    // Shared by the list and the Subscription, which lets either side go first.
    auto slot = std::make_shared<ListenerSlot>();
    slot->fn = std::move(listener);
    _listeners.push_back(slot);
    return Subscription(slot);
}

void LiveRadioService::_notify() {
    if (_disposed) return;
    const QPointer<LiveRadioService> alive(this);
    // A listener may call select() and so start a nested round that sweeps _listeners again; this
    // round is unaffected because it walks its own snapshot.
    std::erase_if(_listeners, [](const auto &slot) { return !slot->active; });
    // The slots are shared with the snapshot, so a listener cancelled by an earlier callback of this
    // round (its owner may be gone) is seen as inactive and skipped.
    const std::vector<std::shared_ptr<ListenerSlot>> snapshot = _listeners;
    for (const auto &slot : snapshot) {
        if (!slot->active) continue;
        // One listener that throws keeps neither the others nor the operation that notified from
        // running.
        callListener(slot->fn);
        // The pointer is tested first, because _disposed cannot be read once the service is
        // destroyed.
        if (!alive || _disposed) return;
    }
}

// ---- queries ------------------------------------------------------------------------------------

std::optional<Station> LiveRadioService::stationById(const std::optional<QString> &id) const {
    if (!id) return std::nullopt;
    const auto it = _stationIndex.constFind(*id);
    if (it == _stationIndex.constEnd()) return std::nullopt;
    // Returns a copy, so the caller's station survives a reload that replaces the list.
    return _stations[std::size_t(*it)];
}

std::optional<LiveStatus> LiveRadioService::statusOf(const std::optional<QString> &id) const {
    if (!id) return std::nullopt;
    const LiveStatus *status = findStatus(*id);
    return status ? std::optional<LiveStatus>(*status) : std::nullopt;
}

const LiveStatus *LiveRadioService::findStatus(const QString &id) const {
    const auto it = _statusIndex.constFind(id);
    if (it == _statusIndex.constEnd()) return nullptr;
    // Second way to miss: the id is in the document but carries no status.
    const auto &status = _statuses[std::size_t(*it)].status;
    return status ? &*status : nullptr;
}

const std::vector<TrackPlay> &LiveRadioService::historyOf(const std::optional<QString> &id) const {
    // Static, so that a reference to it stays valid after the return.
    static const std::vector<TrackPlay> empty;
    if (!id) return empty;
    const auto it = _history.constFind(*id);
    return it == _history.constEnd() ? empty : *it;
}

const std::vector<ListenerSample> &LiveRadioService::trendOf(const QString &id) const {
    static const std::vector<ListenerSample> empty;
    const auto it = _trends.constFind(id);
    return it == _trends.constEnd() ? empty : *it;
}

std::int64_t LiveRadioService::totalListeners() const {
    // Saturates instead of wrapping. Overflow can go upwards only with a positive addend, so the
    // sign of the entry that caused it picks the limit.
    std::int64_t total = 0;
    for (const auto &entry : _statuses)
        if (entry.status && __builtin_add_overflow(total, entry.status->listeners, &total))
            return entry.status->listeners > 0 ? std::numeric_limits<std::int64_t>::max()
                                               : std::numeric_limits<std::int64_t>::min();
    return total;
}

// Worked out from the clock at each call, so the answer can change without any notification.
std::optional<ShowSlot> LiveRadioService::currentShow() const { return currentShowAt(_schedule, _clock->now()); }
std::optional<ShowSlot> LiveRadioService::nextShow() const { return nextShowAt(_schedule, _clock->now()); }

}  // namespace tamsel
