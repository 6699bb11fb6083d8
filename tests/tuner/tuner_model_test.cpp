// The tuner dial without a window: placement, start position, lock, ticks, drag, fling and snap,
// stepped frame by frame in virtual time.
#include "tuner/tuner_model.h"
#include "platform/haptics.h"
#include "platform/virtual_time.h"
#include "recording_haptics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamsel {
namespace {

using Motion = TunerModel::Motion;

// Sets the id, the name and the availability; the other fields keep their defaults. The name is
// the id in capitals, so "a" becomes "A".
TunerStation station(const char *id, bool available = true) {
    TunerStation s;
    s.id = QString::fromUtf8(id);
    s.name = s.id.toUpper();
    s.available = available;
    return s;
}

// Gives the ids s0 to s(n-1). With five stations the placement puts s0 to s4 at 88.6, 92.6, 96.5,
// 100.5 and 104.4, and the expected locks further down rely on those places.
std::vector<TunerStation> stations(int n) {
    std::vector<TunerStation> out;
    // The byte array behind constData() is a temporary that lives until the end of this full
    // expression, long enough for station() to make a QString of it.
    for (int i = 0; i < n; ++i) out.push_back(station(QStringLiteral("s%1").arg(i).toUtf8().constData()));
    return out;
}

// Keeps the order of the entries, so comparing the result also checks that the stations come out
// in list order.
std::vector<double> mhzOf(const TunerFrequencies &frequencies) {
    std::vector<double> out;
    for (const auto &f : frequencies) out.push_back(f.mhz);
    return out;
}

TEST(TunerStation, SnapshotOfAStationAndItsStatus) {
    Station st;
    st.id = QStringLiteral("pop");
    st.name = QStringLiteral("Pop");
    st.genre = QStringLiteral("Charts");
    st.availability = Availability::available;
    LiveStatus status;
    status.listeners = 12;
    status.artist = QStringLiteral("Queen");
    status.title = QStringLiteral("Bohemian Rhapsody");

    const TunerStation live = TunerStation::of(st, &status, QColor(Qt::red));
    EXPECT_TRUE(live.available);
    EXPECT_EQ(live.statusLabel, QStringLiteral("Auf Sendung"));
    EXPECT_EQ(live.listeners, 12);
    EXPECT_EQ(live.nowPlaying, QStringLiteral("Queen – Bohemian Rhapsody"));
    EXPECT_TRUE(live.isLive());
    EXPECT_EQ(live.accent, QColor(Qt::red));

    st.availability = Availability::maintenance;
    // A null status stands for a station without live data: the optional fields must come out
    // unset, not as 0 or an empty text.
    const TunerStation silent = TunerStation::of(st, nullptr, QColor(Qt::red));
    EXPECT_FALSE(silent.available);
    EXPECT_EQ(silent.statusLabel, QStringLiteral("Wartung"));
    EXPECT_FALSE(silent.listeners);
    EXPECT_FALSE(silent.nowPlaying);
    EXPECT_FALSE(silent.isLive());

    EXPECT_EQ(tunerStatusLabel(Availability::comingSoon), QStringLiteral("Bald auf Sendung"));
    EXPECT_EQ(tunerStatusLabel(Availability::unknown), QStringLiteral("Unbekannt"));

    const TunerStation p = TunerStation::placeholder();
    EXPECT_EQ(p.id, QStringLiteral("_"));
    EXPECT_EQ(p.name, QStringLiteral("—"));
    EXPECT_TRUE(p.genre.isEmpty() && p.statusLabel.isEmpty());
    EXPECT_FALSE(p.available || p.listeners || p.nowPlaying);
    EXPECT_EQ(p.accent.rgba(), 0xFF6C63FFu);
}

TEST(TunerModel, FrequenciesSpreadTheStationsEvenlyOverThePlacementRange) {
    struct Case {
        const char *why;
        int n;
        std::vector<double> mhz;
    };
    // The step is 15.8 / (n - 1) from 88.6 upwards. For four stations that is 5.267, giving 93.867
    // and 99.133, which round to 93.9 and 99.1.
    const Case cases[] = {
        {"no stations, an empty map", 0, {}},
        {"a lone station sits mid-scale", 1, {96.5}},
        {"two take the ends", 2, {88.6, 104.4}},
        {"three", 3, {88.6, 96.5, 104.4}},
        {"four, rounded to 0.1", 4, {88.6, 93.9, 99.1, 104.4}},
        {"five, halves away from zero (92.55, 100.45)", 5, {88.6, 92.6, 96.5, 100.5, 104.4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const TunerFrequencies f = TunerModel::assignFrequencies(stations(c.n));
        EXPECT_EQ(mhzOf(f), c.mhz);
    }
}

TEST(TunerModel, ARepeatedIdKeepsItsFirstPlaceAndTakesTheLaterFrequency) {
    // Four entries share out four places: 88.6, 93.9, 99.1 and 104.4. The second "a" replaces 88.6
    // by 99.1 but stays in front of "b", so the result is not sorted by frequency and nothing
    // remains at 88.6.
    const std::vector<TunerStation> list = {station("a"), station("b"), station("a"), station("c")};
    const TunerFrequencies expected = {{"a", 99.1}, {"b", 93.9}, {"c", 104.4}};
    EXPECT_EQ(TunerModel::assignFrequencies(list), expected);
}

// Drives a model with two separate clocks: the model's own advance() moves the dial by a frame,
// while the virtual time runs the queued snap. Advancing one without the other shows the state in
// between. The model is declared last, so it is destroyed before the clock and the recorder.
class TunerModelTest : public ::testing::Test {
protected:
    void SetUp() override { setAppHaptics(&haptics); }
    // The pointer handed over in SetUp() is to a member of this fixture, so it is withdrawn before
    // that member is destroyed.
    void TearDown() override { setAppHaptics(nullptr); }

    // Destroys the previous model, so a reference from an earlier call dangles afterwards. The
    // clock and the recorded haptics carry over; a test that counts haptics per case has to clear
    // them itself.
    TunerModel &open(std::vector<TunerStation> list) {
        model = std::make_unique<TunerModel>(std::move(list), time);
        return *model;
    }
    // Frames of 16 ms until the dial rests and no snap is pending (or the limit is reached);
    // returns the positions it passed.
    std::vector<double> settle(int maxFrames = 2000) {
        std::vector<double> path;
        // A queued snap counts as unfinished even while the dial stands still, since it may yet
        // start a spring.
        for (int i = 0; i < maxFrames && (model->isMoving() || model->snapQueued()); ++i) {
            // The dial moves first and the queue runs after it, so a snap queued by the frame that
            // ends a fling can start its spring within the same round.
            model->advance(Millis(16));
            time->advance(Millis(16));
            path.push_back(model->freq());
        }
        return path;
    }

    RecordingHaptics haptics;
    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    std::unique_ptr<TunerModel> model;
};

TEST_F(TunerModelTest, OpensLockedOnTheFirstAvailableStationWithoutAHaptic) {
    struct Case {
        const char *why;
        std::vector<TunerStation> list;
        double freq;
        std::optional<QString> locked;
    };
    // Opening goes by list order and availability: of three stations the third is the available
    // one, so the dial opens at its 104.4. With none available the first is locked all the same.
    const Case cases[] = {
        {"empty list: the placeholder at 92.0, nothing to lock", {}, 92.0, std::nullopt},
        {"a lone station", {station("a")}, 96.5, QStringLiteral("a")},
        {"none available: the first station", {station("a", false), station("b", false)}, 88.6, QStringLiteral("a")},
        {"the first available one",
         {station("a", false), station("b", false), station("c")},
         104.4,
         QStringLiteral("c")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TunerModel &m = open(c.list);
        EXPECT_EQ(m.freq(), c.freq);
        EXPECT_EQ(m.lockedId(), c.locked);
        EXPECT_EQ(m.lockedStation() != nullptr, c.locked.has_value());
        EXPECT_FALSE(m.isMoving());
    }
    // The recorder is not cleared between the cases, so this one check covers the four openings
    // together.
    EXPECT_TRUE(haptics.kinds.empty());
}

TEST(TunerModel, LockPrefersTheGhostThenTheNearestStationWithinTheInclusiveWindow) {
    // Exactly representable frequencies, so the distances compare as written.
    const TunerFrequencies f = {{"a", 100.0}, {"b", 100.5}, {"edge", 0.28}, {"near", 107.75}};
    struct Case {
        const char *why;
        double freq;
        std::optional<QString> locked;
    };
    // 100.375 is 0.375 from a and 0.125 from b, so b wins. At 107.63 the station "near" is 0.12
    // away and the ghost 0.27, yet the ghost wins: inside its window the distance to stations does
    // not count.
    const Case cases[] = {
        {"on a station", 100.0, QStringLiteral("a")},
        {"the nearer of two", 100.375, QStringLiteral("b")},
        {"a tie goes to the later station", 100.25, QStringLiteral("b")},
        {"exactly the window away still locks", 0.0, QStringLiteral("edge")},
        {"just outside the window", 101.0, std::nullopt},
        {"the ghost wins over a nearer station", 107.75, TunerModel::kGhostId},
        {"0.27 below the ghost", 107.63, TunerModel::kGhostId},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(TunerModel::nearestLocked(f, c.freq), c.locked);
    }
    // Needs an empty map, because in f the station at 107.75 is 0.14 away and would lock here.
    EXPECT_EQ(TunerModel::nearestLocked({}, 107.61), std::nullopt) << "0.29 below the ghost";
}

TEST(TunerModel, SnapTargetIsTheNearestCandidateStrictlyWithinTheWindowGhostLast) {
    const TunerFrequencies f = {{"a", 100.0}, {"b", 100.5}, {"edge", 0.55}};
    struct Case {
        const char *why;
        double freq;
        std::optional<double> target;
    };
    // Two rules differ from the lock: a tie goes to the earlier station, and a distance of exactly
    // the window, 0.55, is already out.
    const Case cases[] = {
        {"the nearest station", 100.375, 100.5},
        {"a tie goes to the first", 100.25, 100.0},
        {"exactly the window away is too far", 0.0, std::nullopt},
        {"nothing near", 102.0, std::nullopt},
        {"the ghost is a candidate", 108.0, TunerModel::kGhostMhz},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(TunerModel::snapTarget(f, c.freq), c.target);
    }
}

TEST_F(TunerModelTest, SetFreqClampsTicksOnWholeMhzAndGivesALightHapticOnANewLockOnly) {
    struct Step {
        double to;
        double freq;  // where the dial is afterwards
        std::optional<QString> locked;
        std::vector<HapticKind> haptics;  // given by this step
    };
    struct Case {
        const char *why;
        double from;
        std::vector<Step> steps;
    };
    const QString mid = QStringLiteral("s2");  // at 96.5 of five stations
    using enum HapticKind;
    // The haptics of a step are compared in order, the click for a line before the one for a lock.
    // From 93.5 to 95.5 the dial passes 94 and 95 in one step and still clicks once; from 88.0
    // down to 87.5 it leaves the 88 line, which clicks too.
    const Case cases[] = {
        {"the lock engages at 0.27 and releases at 0.29 without a haptic",
         96.21,
         {{96.23, 96.23, mid, {light}}, {96.25, 96.25, mid, {}}, {96.21, 96.21, std::nullopt, {}}}},
        {"one click per whole MHz line crossed, either way",
         99.95,
         {{100.05, 100.05, std::nullopt, {selection}}, {99.95, 99.95, std::nullopt, {selection}}}},
        {"a jump across several lines clicks once", 93.5, {{95.5, 95.5, std::nullopt, {selection}}}},
        {"a tick and a lock in one step", 95.9, {{96.3, 96.3, mid, {selection, light}}}},
        {"the ghost locks at 107.63, not at 107.61",
         107.5,
         {{107.61, 107.61, std::nullopt, {}}, {107.63, 107.63, TunerModel::kGhostId, {light}}}},
        {"clamped to the top, and silent there",
         107.0,
         {{120.0, 108.0, TunerModel::kGhostId, {selection, light}}, {109.0, 108.0, TunerModel::kGhostId, {}}}},
        {"clamped to the bottom", 88.0, {{10.0, 87.5, std::nullopt, {selection}}, {87.0, 87.5, std::nullopt, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TunerModel &m = open(stations(5));
        m.setFreq(c.from);
        for (const Step &s : c.steps) {
            SCOPED_TRACE(s.to);
            // The move to the start position and the previous step may have given haptics of their
            // own; clearing them leaves those of this step.
            haptics.kinds.clear();
            m.setFreq(s.to);
            EXPECT_EQ(m.freq(), s.freq);
            EXPECT_EQ(m.lockedId(), s.locked);
            EXPECT_EQ(haptics.kinds, s.haptics);
        }
    }
}

TEST_F(TunerModelTest, DraggingMovesTheScaleUnderTheFinger) {
    TunerModel &m = open(stations(5));
    m.setFreq(96.5);
    // The visible span is 7 MHz, hence 1400 / 7 = 200. An update is the distance since the last
    // one, not since the start of the drag: 96.5 + 100 / 200 - 300 / 200 = 95.5.
    m.setDialWidth(1400);  // 200 px per MHz
    EXPECT_EQ(m.pxPerMhz(), 200);
    m.onDragStart();
    m.onDragUpdate(-100);  // finger to the left raises the frequency
    EXPECT_DOUBLE_EQ(m.freq(), 97.0);
    m.onDragUpdate(300);
    EXPECT_DOUBLE_EQ(m.freq(), 95.5);
    EXPECT_FALSE(m.isMoving());
}

TEST_F(TunerModelTest, ASlowReleaseSnapsOntoAStationWithin055) {
    struct Case {
        const char *why;
        double release;
        double rest;
        std::optional<QString> locked;
        int lightHaptics;
        int ticks;
    };
    // At 108.0 the dial is 0.1 from the ghost and already locked on it, so the spring down to
    // 107.9 gives no light haptic, but leaving the 108 line clicks once.
    const Case cases[] = {
        {"0.4 below a station springs onto it, locking on the way", 104.0, 104.4, QStringLiteral("s4"), 1, 0},
        {"0.6 away stays, unlocked", 103.8, 103.8, std::nullopt, 0, 0},
        {"exactly on a station does nothing", 96.5, 96.5, QStringLiteral("s2"), 0, 0},
        {"within 0.002 of a station does nothing", 96.5015, 96.5015, QStringLiteral("s2"), 0, 0},
        {"from the top of the scale down onto the ghost, across the 108 line", 108.0, 107.9, TunerModel::kGhostId, 0,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TunerModel &m = open(stations(5));
        m.onDragStart();
        m.setFreq(c.release);
        // Moving to the release point can lock and click; dropping that leaves the haptics of the
        // release and the spring.
        haptics.kinds.clear();
        m.onDragEnd(0);

        std::vector<double> lockedAt;
        m.setOnChange([&] {
            if (m.lockedId() && lockedAt.empty()) lockedAt.push_back(m.freq());
        });
        // Has to be read before settle(), which runs the spring to its end.
        const bool springs = m.isMoving();
        const std::vector<double> path = settle();
        EXPECT_EQ(springs, c.rest != c.release);
        EXPECT_FALSE(m.isMoving());
        EXPECT_EQ(m.freq(), c.rest);
        EXPECT_EQ(m.lockedId(), c.locked);
        EXPECT_EQ(haptics.count(HapticKind::light), c.lightHaptics);
        EXPECT_EQ(haptics.count(HapticKind::selection), c.ticks);
        if (c.lightHaptics == 1) {
            ASSERT_EQ(lockedAt.size(), 1u);
            EXPECT_LE(std::abs(lockedAt[0] - c.rest), TunerModel::kLockWindow);
            // Coming from 104.0 the dial enters the lock window at 104.12. A lock given when the
            // spring ends would be recorded at a distance near 0.
            EXPECT_GT(std::abs(lockedAt[0] - c.rest), 0.1) << "locks on the way, not at the end";
        }
        if (springs) {
            // Slightly under-damped: an overshoot under one percent, settled in well under a second.
            double overshoot = 0;
            // The sign makes positions beyond the target positive in both directions: between
            // 108.0 and 107.9, a position of 107.899 counts as +0.001. Positions short of the
            // target are negative and leave the maximum at 0.
            for (double x : path) overshoot = std::max(overshoot, (x - c.rest) * (c.rest > c.release ? 1 : -1));
            EXPECT_LT(overshoot, 0.01 * std::abs(c.rest - c.release));
            EXPECT_LT(path.size() * 16, 900u);
        }
    }
}

TEST_F(TunerModelTest, AFlingToTheTopParksAtTheBoundThenSnapsOntoTheGhost) {
    TunerModel &m = open(stations(5));  // at 88.6 on the first station
    m.onDragStart();
    m.onDragEnd(-3000);  // 30 MHz/s upwards at 100 px per MHz
    ASSERT_EQ(m.motion(), Motion::fling);

    std::vector<double> path;
    int changesWhileParked = 0;
    // path.back() is still the previous frame's position here, because the loop appends after
    // advance() returns. A change therefore counts when the dial stood at 108.0 both before and
    // after it.
    m.setOnChange([&] {
        if (m.freq() == 108.0 && !path.empty() && path.back() == 108.0) ++changesWhileParked;
    });
    // Advances the model alone. The virtual time stands still, so the snap queued at the end of
    // the fling cannot run yet and the parked state can be checked.
    for (int i = 0; i < 2000 && m.motion() == Motion::fling; ++i) {
        m.advance(Millis(16));
        path.push_back(m.freq());
    }
    // Parked at the bound the fling runs on unseen: only its end (the motion stopping) is reported.
    EXPECT_GT(std::count(path.begin(), path.end(), 108.0), 10);
    EXPECT_EQ(changesWhileParked, 1);
    m.setOnChange(nullptr);
    ASSERT_EQ(m.motion(), Motion::idle);
    EXPECT_EQ(m.freq(), 108.0);
    EXPECT_TRUE(m.onGhost());
    // The snap comes from the event loop, not from the frame that ended the fling.
    EXPECT_TRUE(m.snapQueued());
    time->runDue();
    EXPECT_EQ(m.motion(), Motion::spring);
    settle();
    EXPECT_EQ(m.freq(), 107.9);
    EXPECT_TRUE(m.onGhost());
    // The ghost is a lock without a station: code that finds the dial on the ghost gets a null
    // station and has to cope with that.
    EXPECT_EQ(m.lockedStation(), nullptr);
    // One click per line from 89 up to 108 and one back across 108 onto the ghost; a lock on each
    // station passed and on the ghost; nothing while parked at the bound.
    EXPECT_EQ(haptics.count(HapticKind::selection), 21);
    EXPECT_EQ(haptics.count(HapticKind::light), 5);
    EXPECT_TRUE(std::is_sorted(path.begin(), path.end()));
}

TEST_F(TunerModelTest, AFlingComesToRestAboutTwoThirdsOfItsSpeedBeyondTheRelease) {
    TunerModel &m = open(stations(5));
    m.setFreq(93.5);
    m.onDragStart();
    m.onDragEnd(-100);  // 1 MHz/s
    while (m.motion() == Motion::fling) m.advance(Millis(16));
    // A speed that decays as v × f^t covers v / ln(1 / f) in total, here with v = 1 MHz/s.
    EXPECT_NEAR(m.freq(), 93.5 + 1 / std::log(1 / TunerModel::kFlingFriction), 0.01);
    time->runDue();
    EXPECT_FALSE(m.isMoving()) << "no station within 0.55";
}

TEST_F(TunerModelTest, AReleaseBelowTheMinimumSpeedSnapsInsteadOfFlinging) {
    TunerModel &m = open(stations(5));
    m.setFreq(104.0);
    m.onDragStart();
    // The dial stands 0.4 from the station at 104.4, so this release starts the spring at once,
    // without a queued snap in between.
    m.onDragEnd(-34);  // 0.34 MHz/s
    EXPECT_EQ(m.motion(), Motion::spring);
    m.onDragStart();
    m.onDragEnd(-35);  // 0.35 MHz/s
    EXPECT_EQ(m.motion(), Motion::fling);
}

TEST_F(TunerModelTest, ADragDuringAFlingStopsItWhereItIs) {
    struct Case {
        const char *why;
        double from;
        bool springsUnderTheFinger;
    };
    // Six frames at no more than 1 MHz/s cover just under 0.1 MHz. From 93.5 the dial stops about
    // 1.0 from the station at 92.6; from 96.0 it stops about 0.4 from 96.5, inside the snap
    // window.
    const Case cases[] = {
        {"no station near: the finger moves the dial freely", 93.5, false},
        {"a station near: the queued snap springs while the finger is down", 96.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TunerModel &m = open(stations(5));
        m.setFreq(c.from);
        m.onDragStart();
        m.onDragEnd(-100);  // 1 MHz/s upwards
        for (int i = 0; i < 6; ++i) m.advance(Millis(16));
        const double stoppedAt = m.freq();
        EXPECT_GT(stoppedAt, c.from);

        m.onDragStart();
        EXPECT_EQ(m.motion(), Motion::idle);
        m.advance(Millis(16));
        EXPECT_EQ(m.freq(), stoppedAt) << "the fling does not go on";
        ASSERT_TRUE(m.snapQueued()) << "a stopped fling is still followed by a snap";
        time->runDue();
        EXPECT_EQ(m.motion() == Motion::spring, c.springsUnderTheFinger);
        settle();
        if (c.springsUnderTheFinger) {
            EXPECT_EQ(m.freq(), 96.5);
        }
        const double before = m.freq();
        m.onDragUpdate(-20);
        EXPECT_DOUBLE_EQ(m.freq(), before + 0.2);
        EXPECT_FALSE(m.isMoving());
    }
}

// A finger that stops a fling leaves a snap queued; one that stops a spring leaves nothing. The 32
// ms put the spring under way before it is stopped.
TEST_F(TunerModelTest, ADragStopsASpringWithoutAnotherSnap) {
    TunerModel &m = open(stations(5));
    m.setFreq(104.0);
    m.onDragStart();
    m.onDragEnd(0);
    m.advance(Millis(32));
    m.onDragStart();
    EXPECT_FALSE(m.isMoving());
    EXPECT_FALSE(m.snapQueued());
}

TEST_F(TunerModelTest, NoSnapRunsAfterTheTunerClosed) {
    struct Case {
        const char *why;
        bool destroy;  // else disposed
    };
    for (const Case &c : {Case{"disposed", false}, Case{"destroyed", true}}) {
        SCOPED_TRACE(c.why);
        TunerModel &m = open(stations(5));
        m.setFreq(103.0);
        m.onDragStart();
        m.onDragEnd(-100);
        while (m.motion() == Motion::fling) m.advance(Millis(16));
        ASSERT_TRUE(m.snapQueued());
        const double parked = m.freq();
        // After reset() the reference m dangles, so this branch compares nothing and goes on to
        // the next case.
        if (c.destroy) {
            model.reset();
            time->advance(Millis(100));  // the queued snap must not touch a destroyed model
            continue;
        }
        m.dispose();
        time->advance(Millis(100));
        m.advance(Millis(16));
        EXPECT_FALSE(m.isMoving());
        EXPECT_EQ(m.freq(), parked);
    }
}

}  // namespace
}  // namespace tamsel
