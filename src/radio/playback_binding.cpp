/*
 * Keeps a screen's play state in step with the audio handler and turns the listener's actions into
 * handler calls. Player reports arrive through the subscription made in follow() and are mapped to
 * a PlayState, while service notifications arrive through the one made in start() and replace the
 * station. Actions run the other way: they set the handler's wish for sound and the expected
 * state, tell the screen, and only then start the handler's work detached, so a later report can
 * still correct what is shown. The wish lives on the handler, whereas the play state and station
 * are held here.
 */
#include "radio/playback_binding.h"

#include "live/live_radio_service.h"
#include "platform/detached.h"
#include "platform/haptics.h"
#include "radio/station_view.h"
#include "ui/notices.h"

#include <algorithm>

namespace tamsel {

namespace {
const QString kPlayError = QStringLiteral("play error: ");
const QString kPauseError = QStringLiteral("pause error: ");
const QString kStopError = QStringLiteral("stop error: ");
const QString kVolumeError = QStringLiteral("volume error: ");
}  // namespace

// Folds the wish and the interruption into one flag for the two-argument overload. An interruption
// matters only when the mapping is not withWantPlaying: there, a wanted but interrupted player
// counts as having no sound coming.
PlayState playStateFor(const PlayerReport &report, ReportMapping mapping, bool wantPlaying, bool interrupted) {
    // Without wantPlaying, a stopped player reads idle and a loaded one paused: the sheet's rows
    // while nothing is being brought back.
    const bool soundComing = wantPlaying && (mapping == ReportMapping::withWantPlaying || !interrupted);
    return playStateFor(report, soundComing);
}

// Walks the list circularly from the current station and returns the first available id, or
// nothing if the list is empty or no station is available. An unknown current id is treated like
// none.
std::optional<QString> skipTarget(const std::vector<Station> &stations, const std::optional<QString> &currentId,
                                  SkipDirection direction) {
    const auto n = std::ptrdiff_t(stations.size());
    if (n == 0) return std::nullopt;
    const auto at = std::find_if(stations.begin(), stations.end(), [&](const Station &s) { return s.id == currentId; });
    const std::ptrdiff_t step = direction == SkipDirection::next ? 1 : -1;
    // Without a current station the walk starts just outside the list, so its first step lands on an end.
    std::ptrdiff_t i = at != stations.end() ? at - stations.begin() : (step > 0 ? -1 : n);
    // The n-th step lands on the current station itself, so when it is the only available one, its
    // own id comes back.
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        // Adding n before the second remainder keeps the index non-negative, since C++ remainders
        // take the sign of the dividend. With n = 3, going back from 0: -1 % 3 = -1, plus 3 is 2.
        i = ((i + step) % n + n) % n;
        if (stations[std::size_t(i)].availability == Availability::available) return stations[std::size_t(i)].id;
    }
    return std::nullopt;
}

PlaybackBinding::PlaybackBinding(LiveRadioService &service, AudioLink audio, ReportMapping mapping, QWidget *owner,
                                 std::function<void()> onChange)
    : _service(&service), _audio(std::move(audio)), _mapping(mapping), _owner(owner), _onChange(std::move(onChange)) {}

PlaybackBinding::~PlaybackBinding() = default;

void PlaybackBinding::start() {
    _serviceSubscription = _service->addListener([this] { _onServiceChanged(); });
}

void PlaybackBinding::follow() {
    FmBaseHandler *handler = _audio.currentHandler();
    // Repeated calls with an unchanged handler keep the existing subscriptions. After a change,
    // the old ones are cancelled first, so reports of the former handler no longer reach this
    // screen; a null handler leaves none in place.
    if (handler == _followed) return;
    _followed = handler;
    _playerSubscription.cancel();
    _skipSubscription.cancel();
    _refusalSubscription.cancel();
    if (handler && _tellsRefusals)
        _refusalSubscription = handler->streamRefusals().listen([this](const StreamRefusal &refusal) {
            remap();  // the handler no longer wants sound, which the last report may not show
            _notice(streamRefusedNotice(refusal.station, refusal.kind));
        });
    if (handler && _answersSkips) {
        _skipSubscription = handler->skipRequests().listen([this](SkipDirection d) { skip(d); });
        _publishCanSkip();
    }
    if (handler)
        _playerSubscription = handler->playerReports().listen([this](const PlayerReport &r) { _onPlayerReport(r); });
}

// Maps the latest report again, for when the wish changed without a new report. Does nothing if
// the followed handler is no longer the current one or has not reported yet.
void PlaybackBinding::remap() {
    if (!_followed || _followed != handler()) return;
    if (const auto &latest = _followed->playerReports().latest()) _onPlayerReport(*latest);
}

bool PlaybackBinding::wantsPlaying() const {
    FmBaseHandler *h = handler();
    return h && h->wantPlaying;
}

void PlaybackBinding::_setWantsPlaying(bool want) {
    if (FmBaseHandler *h = handler()) h->wantPlaying = want;
}

// The test holds only a weak reference to the play state, so it may outlive this binding and
// answers false once the state is gone.
std::function<bool()> PlaybackBinding::isPlayingTest() const {
    return [cell = std::weak_ptr<PlayState>(_playState)] {
        const auto state = cell.lock();
        return state && *state == PlayState::playing;
    };
}

std::optional<Station> PlaybackBinding::current() const { return _station ? _station : _service->selected(); }

// A report of the player: the screen shows what it means under the screen's mapping.
void PlaybackBinding::_onPlayerReport(const PlayerReport &report) {
    const FmBaseHandler *h = handler();
    *_playState = playStateFor(report, _mapping, wantsPlaying(), h && h->interrupted());
    _onChange();
}

// New live data or a new selection: the screen follows the selection and the media session gets
// the selected station's title (the handler republishes only what changed).
void PlaybackBinding::_onServiceChanged() {
    // Set before the callback and the publishing, which both need the new selection; it also
    // replaces a station chosen through playStationById().
    _station = _service->selected();
    _onChange();
    _publishNowPlaying();
    if (_answersSkips) _publishCanSkip();
}

// One available station is enough, even the current one, which matches skipTarget() wrapping round
// to it. An empty list gives false.
void PlaybackBinding::_publishCanSkip() {
    FmBaseHandler *h = handler();
    if (!h) return;
    const auto &stations = _service->stations();
    h->setCanSkip(std::any_of(stations.begin(), stations.end(),
                              [](const Station &s) { return s.availability == Availability::available; }));
}

void PlaybackBinding::_publishNowPlaying() {
    FmBaseHandler *h = handler();
    if (!h || !_station) return;
    // Without a status for the station nothing is sent, so the handler keeps the text it had.
    if (const auto status = _service->statusOf(_station->id)) {
        const NowPlayingText text = nowPlayingText(*status);
        h->updateNowPlaying(text.title, text.artist);
    }
}

void PlaybackBinding::_notice(const QString &text) {
    if (_owner) showNotice(_owner, text);
}

// An unknown id ends silently, and an unavailable station only brings a notice; in both cases the
// selection, wish and play state stay as they were.
void PlaybackBinding::playStationById(const QString &id, bool withHaptic) {
    if (withHaptic) haptic(HapticKind::selection);
    const std::optional<Station> station = _service->stationById(id);
    if (!station) return;
    if (station->availability != Availability::available) {
        _notice(notAvailableNotice(*station));
        return;
    }
    _service->select(id);
    _station = station;
    // The wish must be set before playStation() starts, because reports are mapped with it and
    // would otherwise read as unwanted sound.
    _setWantsPlaying(true);
    *_playState = PlayState::buffering;
    _onChange();
    if (FmBaseHandler *h = handler()) runDetached(h->playStation(*station), kPlayError);
}

void PlaybackBinding::togglePlay() {
    const std::optional<Station> station = current();
    if (!station) {
        _notice(QStringLiteral("Tippe auf einen Sender, um loszulegen."));
        return;
    }
    haptic(HapticKind::medium);
    // Buffering counts as playing here, so a second tap during a slow start calls the start off
    // instead of launching another.
    if (*_playState == PlayState::playing || *_playState == PlayState::buffering) {
        _setWantsPlaying(false);
        *_playState = PlayState::paused;
        _onChange();
        if (FmBaseHandler *h = handler()) runDetached(h->pause(), kPauseError);
        return;
    }
    // Resuming starts the station anew and so checks its availability again; false avoids a second
    // haptic after the one above.
    playStationById(station->id, false);
}

void PlaybackBinding::stop() {
    haptic(HapticKind::light);
    _setWantsPlaying(false);
    *_playState = PlayState::idle;
    _onChange();
    if (FmBaseHandler *h = handler()) runDetached(h->stop(), kStopError);
}

void PlaybackBinding::skip(SkipDirection direction) {
    const std::optional<Station> now = current();
    const std::optional<QString> target =
        skipTarget(_service->stations(), now ? std::optional<QString>(now->id) : std::nullopt, direction);
    if (target) playStationById(*target);
}

// Out-of-range values are clamped, so 1.3 is sent as 1.0. The play state is untouched and the
// screen is not notified.
void PlaybackBinding::setVolume(double volume) {
    if (FmBaseHandler *h = handler()) runDetached(h->setVolume(std::clamp(volume, 0.0, 1.0)), kVolumeError);
}

}  // namespace tamsel
