#pragma once
// The hidden tuner's dial: the network's stations placed on an FM scale from 87.5 to 108.0 MHz,
// the position under the needle, the station the dial is locked on, and the drag, fling and snap
// motion with its haptic ticks. No drawing: the tuner screen paints from this state and routes the
// dial area's horizontal drags here.
//
// Motion runs on frames: while isMoving(), the owner calls advance() once per display frame with
// the time since the previous frame (the screen feeds it from its window's frame clock; tests step
// it in virtual time). The snap that follows a fling is queued on the scheduler, never run inside
// advance() or a gesture handler; it is dropped when the model is disposed or destroyed.
//
// Haptics: a selection click for every step that crosses a whole-MHz line (one per step, however
// many lines it crosses), a light impact when the dial locks onto a station or the ghost. Leaving a
// lock and the start position give none.
//
// Threading: UI thread only.

#include "platform/clock.h"
#include "tuner/tuner_station.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tamsel {

// One station's place on the scale.
struct TunerFrequency {
    QString id;
    double mhz = 0;
    bool operator==(const TunerFrequency &) const = default;
};
// Station frequencies in station order, one entry per id.
using TunerFrequencies = std::vector<TunerFrequency>;

class TunerModel {
public:
    static constexpr double kScaleMin = 87.5;
    static constexpr double kScaleMax = 108.0;
    static constexpr double kPlaceMin = 88.6;   // first station
    static constexpr double kPlaceMax = 104.4;  // last station
    static constexpr double kLoneStation = 96.5;
    static constexpr double kGhostMhz = 107.9;
    static constexpr double kLockWindow = 0.28;     // either side, inclusive
    static constexpr double kSnapWindow = 0.55;     // either side, exclusive
    static constexpr double kSnapAtRest = 0.002;    // nearer than this, a snap does nothing
    static constexpr double kMinFlingSpeed = 0.35;  // MHz per second
    static constexpr double kFlingFriction = 0.22;  // fraction of the speed left after one second
    static constexpr double kSpringMass = 1;
    static constexpr double kSpringStiffness = 240;
    static constexpr double kSpringDamping = 26;
    static constexpr double kDialSpanMhz = 7;  // MHz across the dial's width
    static constexpr double kNoFrequencyStart = 92.0;
    static inline const QString kGhostId = QStringLiteral("__ghost__");

    enum class Motion { idle, fling, spring };

    // Places the stations and sets the start position: the first available station, else the
    // first station, else the placeholder at 92.0 MHz; locked on whatever lies there, no haptic.
    TunerModel(std::vector<TunerStation> stations, std::shared_ptr<Scheduler> scheduler);
    ~TunerModel();
    TunerModel(const TunerModel &) = delete;
    TunerModel &operator=(const TunerModel &) = delete;

    // Called after every change of the position, the lock or the motion (to redraw, and to start
    // or stop the frame clock).
    void setOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }

    // ---- placement and lock (pure) --------------------------------------------------------------
    // One station at 96.5; two or more evenly from 88.6 to 104.4, rounded to 0.1 MHz (halves away
    // from zero). A repeated id keeps its first place and takes the later frequency.
    static TunerFrequencies assignFrequencies(const std::vector<TunerStation> &stations);
    // The id the dial locks on at freq: the ghost when within 0.28 of 107.9 (before any station),
    // else the nearest station within 0.28 inclusive (a later station wins a tie), else none.
    static std::optional<QString> nearestLocked(const TunerFrequencies &frequencies, double freq);
    // Where a snap from freq goes: the nearest of the stations and then the ghost strictly within
    // 0.55 MHz (the first of equal distances), or none.
    static std::optional<double> snapTarget(const TunerFrequencies &frequencies, double freq);

    // ---- state ----------------------------------------------------------------------------------
    const std::vector<TunerStation> &stations() const { return _stations; }
    const TunerFrequencies &freqOf() const { return _freqOf; }
    std::optional<double> freqOf(const QString &id) const;
    double freq() const { return _freq; }
    const std::optional<QString> &lockedId() const { return _lockedId; }
    // The locked station (the first with that id); none when unlocked or on the ghost.
    const TunerStation *lockedStation() const;
    bool onGhost() const { return _lockedId == kGhostId; }
    std::optional<QString> nearestLocked() const { return nearestLocked(_freqOf, _freq); }

    // The dial's width in pixels; the dial shows 7 MHz across it (100 px per MHz until set).
    void setDialWidth(double width);
    double pxPerMhz() const { return _pxPerMhz; }

    // ---- moving the dial ------------------------------------------------------------------------
    // Moves the needle to x, clamped to the scale; the only way the position changes.
    void setFreq(double x);
    // A horizontal drag on the dial: the start stops any motion at once (a stopped fling still
    // queues its snap); dx is pixels since the last update, positive to the right (lowering the
    // frequency); vx the release speed in pixels per second. A release of at least 0.35 MHz/s
    // flings, a slower one snaps at once.
    void onDragStart();
    void onDragUpdate(double dx);
    void onDragEnd(double vx);
    bool isDragging() const { return _dragging; }
    // Settles on the nearest station or the ghost within 0.55 MHz with a spring; else stays.
    void snap();
    // Springs to mhz (clamped to the scale) as a snap would: the keyboard's jump to a station.
    void glideTo(double mhz);

    // ---- frames ---------------------------------------------------------------------------------
    Motion motion() const { return _motion; }
    // Where the running spring goes; none while no spring runs.
    std::optional<double> springTarget() const {
        return _motion == Motion::spring ? std::optional<double>(_target) : std::nullopt;
    }
    bool isMoving() const { return _motion != Motion::idle; }
    bool snapQueued() const { return _queuedSnap.isActive(); }
    // One frame of the running motion, elapsed since the previous frame.
    void advance(Millis elapsed);

    // Ends all motion and drops a queued snap; nothing moves the dial by itself afterwards.
    void dispose();

private:
    void _startMotion(Motion motion, double target, double speed);
    void _stopMotion(bool queueSnap);
    void _changed();

    std::vector<TunerStation> _stations;
    std::shared_ptr<Scheduler> _scheduler;
    std::function<void()> _onChange;
    TunerFrequencies _freqOf;
    double _freq = kScaleMin;
    double _pxPerMhz = 100;
    std::optional<QString> _lockedId;
    int _lastWholeMhz = 0;
    bool _dragging = false;
    bool _disposed = false;

    // The motion driver: a fling (from _from at speed _speed) or a spring (from _from to _target),
    // _t seconds after it started.
    Motion _motion = Motion::idle;
    double _from = 0;
    double _target = 0;
    double _speed = 0;
    double _t = 0;
    TimerHandle _queuedSnap;
};

}  // namespace tamsel
