#include "tuner/tuner_model.h"

#include "platform/haptics.h"

#include <algorithm>
#include <cmath>

namespace tamsel {

namespace {

// A fling ends when its speed has fallen below this (MHz per second): the distance it would still
// travel is well under a pixel.
constexpr double kFlingStopSpeed = 0.005;
// The spring is settled within this distance (MHz) and below this speed (MHz per second); the
// dial then rests exactly on the target.
constexpr double kSpringRestDistance = 1e-4;
constexpr double kSpringRestSpeed = 1e-3;

int wholeMhz(double freq) { return static_cast<int>(std::floor(freq)); }

}  // namespace

TunerModel::TunerModel(std::vector<TunerStation> stations, std::shared_ptr<Scheduler> scheduler)
    : _stations(std::move(stations)), _scheduler(std::move(scheduler)), _freqOf(assignFrequencies(_stations)) {
    const TunerStation *start = nullptr;
    for (const TunerStation &s : _stations) {
        if (s.available) {
            start = &s;
            break;
        }
    }
    if (!start && !_stations.empty()) start = &_stations.front();
    const TunerStation placeholder = TunerStation::placeholder();
    if (!start) start = &placeholder;

    _freq = freqOf(start->id).value_or(kNoFrequencyStart);
    _lockedId = nearestLocked();
    _lastWholeMhz = wholeMhz(_freq);
}

TunerModel::~TunerModel() = default;

TunerFrequencies TunerModel::assignFrequencies(const std::vector<TunerStation> &stations) {
    TunerFrequencies out;
    const auto n = stations.size();
    for (std::size_t i = 0; i < n; ++i) {
        double mhz = kLoneStation;
        if (n >= 2) {
            const double x =
                kPlaceMin + (static_cast<double>(i) / static_cast<double>(n - 1)) * (kPlaceMax - kPlaceMin);
            mhz = std::round(x * 10) / 10;  // std::round takes halves away from zero
        }
        auto same = std::find_if(out.begin(), out.end(), [&](const auto &f) { return f.id == stations[i].id; });
        if (same != out.end()) {
            same->mhz = mhz;
        } else {
            out.push_back({stations[i].id, mhz});
        }
    }
    return out;
}

std::optional<QString> TunerModel::nearestLocked(const TunerFrequencies &frequencies, double freq) {
    if (std::abs(freq - kGhostMhz) <= kLockWindow) return kGhostId;
    std::optional<QString> result;
    double best = kLockWindow;
    for (const TunerFrequency &f : frequencies) {
        const double d = std::abs(f.mhz - freq);
        if (d <= best) {
            best = d;
            result = f.id;
        }
    }
    return result;
}

std::optional<double> TunerModel::snapTarget(const TunerFrequencies &frequencies, double freq) {
    std::optional<double> result;
    double best = kSnapWindow;
    auto consider = [&](double mhz) {
        const double d = std::abs(mhz - freq);
        if (d < best) {
            best = d;
            result = mhz;
        }
    };
    for (const TunerFrequency &f : frequencies) consider(f.mhz);
    consider(kGhostMhz);
    return result;
}

std::optional<double> TunerModel::freqOf(const QString &id) const {
    for (const TunerFrequency &f : _freqOf) {
        if (f.id == id) return f.mhz;
    }
    return std::nullopt;
}

const TunerStation *TunerModel::lockedStation() const {
    if (!_lockedId || *_lockedId == kGhostId) return nullptr;
    for (const TunerStation &s : _stations) {
        if (s.id == *_lockedId) return &s;
    }
    return nullptr;
}

void TunerModel::setDialWidth(double width) {
    if (width > 0) _pxPerMhz = width / kDialSpanMhz;
}

void TunerModel::setFreq(double x) {
    const double clamped = std::clamp(x, kScaleMin, kScaleMax);
    // Unchanged (a fling running on past an end of the scale): nothing to redraw, no ticks.
    if (clamped == _freq) return;
    _freq = clamped;

    const int whole = wholeMhz(_freq);
    if (whole != _lastWholeMhz) {
        _lastWholeMhz = whole;
        haptic(HapticKind::selection);
    }

    std::optional<QString> locked = nearestLocked();
    if (locked != _lockedId) {
        _lockedId = std::move(locked);
        if (_lockedId) haptic(HapticKind::light);
    }
    _changed();
}

void TunerModel::onDragStart() {
    if (_disposed) return;
    _dragging = true;
    _stopMotion(/*queueSnap=*/true);
}

void TunerModel::onDragUpdate(double dx) {
    if (_disposed) return;
    setFreq(_freq - dx / _pxPerMhz);
}

void TunerModel::onDragEnd(double vx) {
    if (_disposed) return;
    _dragging = false;
    // This release decides what happens next; a snap still queued from an earlier stop is stale.
    _queuedSnap.cancel();
    const double speed = -vx / _pxPerMhz;
    if (speed != 0 && std::abs(speed) >= kMinFlingSpeed) {
        _startMotion(Motion::fling, 0, speed);
    } else {
        snap();
    }
}

void TunerModel::snap() {
    if (_disposed) return;
    const std::optional<double> target = snapTarget(_freqOf, _freq);
    if (!target || std::abs(*target - _freq) < kSnapAtRest) {
        if (_motion == Motion::spring) _stopMotion(/*queueSnap=*/false);
        return;
    }
    _startMotion(Motion::spring, *target, 0);
}

void TunerModel::glideTo(double mhz) {
    if (_disposed) return;
    _dragging = false;
    _queuedSnap.cancel();
    const double target = std::clamp(mhz, kScaleMin, kScaleMax);
    if (std::abs(target - _freq) < kSnapAtRest) return;
    _startMotion(Motion::spring, target, 0);
}

void TunerModel::advance(Millis elapsed) {
    if (_motion == Motion::idle || elapsed.count() < 0) return;
    _t += std::chrono::duration<double>(elapsed).count();

    if (_motion == Motion::fling) {
        // speed(t) = s * f^t, position(t) = from + s * (f^t - 1) / ln f
        const double decay = std::pow(kFlingFriction, _t);
        setFreq(_from + _speed * (decay - 1) / std::log(kFlingFriction));
        if (_motion == Motion::fling && std::abs(_speed * decay) < kFlingStopSpeed) {
            _stopMotion(/*queueSnap=*/true);
        }
        return;
    }

    // A spring slightly below critical damping, released at rest at _from:
    // x(t) = target + a e^(-g t) (cos w t + g/w sin w t), v(t) = -a (k/m)/w e^(-g t) sin w t.
    const double g = kSpringDamping / (2 * kSpringMass);
    const double w = std::sqrt(kSpringStiffness / kSpringMass - g * g);
    const double a = _from - _target;
    const double envelope = std::exp(-g * _t);
    const double offset = a * envelope * (std::cos(w * _t) + g / w * std::sin(w * _t));
    const double speed = -a * (kSpringStiffness / kSpringMass) / w * envelope * std::sin(w * _t);
    if (std::abs(offset) < kSpringRestDistance && std::abs(speed) < kSpringRestSpeed) {
        const double target = _target;
        _stopMotion(/*queueSnap=*/false);
        setFreq(target);
        return;
    }
    setFreq(_target + offset);
}

void TunerModel::dispose() {
    _disposed = true;
    _dragging = false;
    _stopMotion(/*queueSnap=*/false);
    _queuedSnap.cancel();
}

void TunerModel::_startMotion(Motion motion, double target, double speed) {
    _motion = motion;
    _from = _freq;
    _target = target;
    _speed = speed;
    _t = 0;
    _changed();
}

void TunerModel::_stopMotion(bool queueSnap) {
    if (_motion == Motion::idle) return;
    const bool wasFling = _motion == Motion::fling;
    _motion = Motion::idle;
    // A fling that ends, finished or stopped, is followed by one snap from the event loop.
    if (wasFling && queueSnap && !_disposed && _scheduler) {
        _queuedSnap = _scheduler->singleShot(Millis(0), [this] { snap(); });
    }
    _changed();
}

void TunerModel::_changed() {
    if (_onChange) _onChange();
}

}  // namespace tamsel
