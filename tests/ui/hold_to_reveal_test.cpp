// The press-and-hold control in virtual time, and the drag-to-dismiss rule of bottom sheets.
#include "ui/hold_to_reveal.h"
#include "platform/haptics.h"
#include "platform/virtual_time.h"
#include "ui/bottom_sheet.h"
#include "ui/dismissible_sheet.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace tamsel {
namespace {

using namespace std::chrono_literals;

// Only heavy feedback counts: the comparison yields 1 for HapticKind::heavy and 0 for other kinds,
// so heavy is the number of reveals that were felt.
class CountingHaptics final : public Haptics {
public:
    void feedback(HapticKind kind) override { heavy += kind == HapticKind::heavy; }
    int heavy = 0;
};

// Members are public because the lambdas in RemovingTheControlInAnyPhaseEndsItsTimers reach them
// through a HoldTest reference, which protected access from a derived test class would not allow.
class HoldTest : public ::testing::Test {
public:
    HoldTest() {
        setAppHaptics(&haptics);
        auto *disc = new QWidget;
        disc->resize(210, 210);
        hold = new HoldToReveal(
            disc, [this] { ++revealed; }, *time, time, &window);
        window.resize(400, 400);
        window.show();
    }
    // The body runs before the members are destroyed, so the app-wide pointer is cleared while
    // haptics still exists.
    ~HoldTest() override { setAppHaptics(nullptr); }

    // Presses, keeps the press for span, and lets go.
    void holdFor(Millis span) {
        hold->_start();
        // The control is still pressed on return. A test that wants the release calls _end(false)
        // itself, which lets it look at the charging state first.
        time->advance(span);
    }
    // A move is caused by no button, so the button argument is NoButton there, while buttons tells
    // what is held during the event. sendEvent delivers at once, so the phase can be checked on
    // the next line.
    void sendMouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, hold->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(hold, &e);
    }

    CountingHaptics haptics;
    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    // Members are destroyed in reverse order, so the window and its child widgets go while the
    // virtual clock and the haptics still exist.
    QWidget window;
    // Becomes null by itself when the control is deleted, so it never dangles after a test removes
    // the control.
    QPointer<HoldToReveal> hold;
    int revealed = 0;
};

TEST_F(HoldTest, AShortHoldNeverShowsTheRing) {
    holdFor(400ms);
    EXPECT_FALSE(hold->ringProgress());
    // A full charge takes 1500 ms, so 400 ms gives about 0.267, below the 0.3 at which the ring
    // starts to show.
    EXPECT_NEAR(hold->progress(), 400.0 / 1500, 1e-9);
    hold->_end(false);
    time->advance(200ms);
    EXPECT_FALSE(hold->ringProgress());
    // The drain has now run 600 ms for a 400 ms charge: progress stops at zero and does not go
    // negative.
    time->advance(400ms);
    EXPECT_EQ(hold->progress(), 0);
    EXPECT_EQ(revealed, 0);
}

TEST_F(HoldTest, AnEarlyReleaseDrainsAtTheRateItFilled) {
    holdFor(1400ms);
    ASSERT_TRUE(hold->ringProgress());
    // The ring maps the charge from 0.3 to 1 onto 0 to 1. Here 1400 / 1500 is about 0.933, and
    // 0.633 / 0.7 gives a ring about 0.905 full.
    EXPECT_NEAR(*hold->ringProgress(), (1400.0 / 1500 - 0.3) / 0.7, 1e-9);
    hold->_end(false);
    EXPECT_EQ(hold->phase(), HoldCharge::Phase::draining);
    // Draining takes back one millisecond of charge per millisecond: 1400 - 940 leaves 460, or
    // 0.307. The next 20 ms leave 440, or 0.293, which is under the ring's threshold.
    time->advance(940ms);
    EXPECT_TRUE(hold->ringProgress());  // still just above 30 %
    time->advance(20ms);
    EXPECT_FALSE(hold->ringProgress());  // gone 0.95 s after the release
    // 940 + 20 + 440 is 1400 ms, exactly the length of the hold, so the control must be at rest
    // now and not one tick later.
    time->advance(440ms);
    EXPECT_EQ(hold->progress(), 0);
    EXPECT_EQ(hold->phase(), HoldCharge::Phase::rest);
    time->advance(2s);
    EXPECT_EQ(revealed, 0);
    EXPECT_EQ(haptics.heavy, 0);
}

TEST_F(HoldTest, AFullHoldRevealsOnceAndIgnoresTheRelease) {
    holdFor(1500ms);
    EXPECT_EQ(revealed, 1);
    EXPECT_EQ(haptics.heavy, 1);
    EXPECT_EQ(hold->ringProgress(), 1.0);
    time->advance(100ms);  // still pressed: no second reveal
    hold->_end(false);     // letting go does not drain
    EXPECT_EQ(hold->progress(), 1.0);
    // The reset counts from the reveal, not from the release: 100 + 119 is 219 ms, one short of
    // the 220 at which the charge drops to zero.
    time->advance(119ms);
    EXPECT_EQ(hold->progress(), 1.0);
    time->advance(1ms);  // 220 ms after the reveal
    EXPECT_EQ(hold->progress(), 0);
    EXPECT_FALSE(hold->ringProgress());
    time->advance(3s);
    EXPECT_EQ(revealed, 1);

    // The reveal comes at 1500 ms, so the release at 1600 ms falls into the wait for the reset and
    // must neither drain nor reveal again.
    holdFor(1600ms);  // a second hold reveals again
    hold->_end(false);
    EXPECT_EQ(revealed, 2);
    EXPECT_EQ(haptics.heavy, 2);
}

TEST_F(HoldTest, APressWhileDrainingStartsAgainFromZero) {
    holdFor(1000ms);
    hold->_end(false);
    time->advance(100ms);
    hold->_start();
    EXPECT_EQ(hold->progress(), 0);
    // The drain had left 900 ms of charge. Had it been kept, 900 + 1400 would pass 1500 and reveal
    // here, so a count of zero proves the restart.
    time->advance(1400ms);  // 1.4 s of the new press: the old charge does not count
    EXPECT_EQ(revealed, 0);
    time->advance(100ms);
    EXPECT_EQ(revealed, 1);
}

TEST_F(HoldTest, APressThatTurnsIntoADragDrains) {
    sendMouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    time->advance(1000ms);
    sendMouse(QEvent::MouseMove, QPointF(100, 102), Qt::LeftButton);  // a tremble is still a hold
    EXPECT_EQ(hold->phase(), HoldCharge::Phase::charging);
    // The distance is taken from the platform's drag threshold, with 4 px on top, so the move
    // counts as a drag whatever that setting is.
    sendMouse(QEvent::MouseMove, QPointF(100, 100 + QApplication::startDragDistance() + 4), Qt::LeftButton);
    EXPECT_EQ(hold->phase(), HoldCharge::Phase::draining);
    // Longer than the 1000 ms of charge needs to drain, so the late release finds the control
    // empty and must not bring anything back.
    time->advance(2s);
    sendMouse(QEvent::MouseButtonRelease, QPointF(100, 160), Qt::NoButton);
    EXPECT_EQ(revealed, 0);
    EXPECT_EQ(hold->progress(), 0);
}

TEST_F(HoldTest, HoldingEnterOnTheFocusedControlRevealsLikeAPointer) {
    hold->setFocus();
    QTest::keyPress(hold, Qt::Key_Return);
    time->advance(700ms);
    // Built by hand because the last argument marks the event as an auto-repeat. If it restarted
    // the hold, only 800 ms would be charged by the check and nothing would be revealed.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(hold, &repeat);  // auto-repeat does not restart the hold
    time->advance(800ms);
    EXPECT_EQ(revealed, 1);
    QTest::keyRelease(hold, Qt::Key_Return);
    QTest::keyClick(hold, Qt::Key_Return);  // a short press drains
    // The click spends no virtual time between press and release. Two seconds exceed a full
    // charge, so a hold left running by it would show as a second reveal.
    time->advance(2s);
    EXPECT_EQ(revealed, 1);
}

TEST_F(HoldTest, RemovingTheControlInAnyPhaseEndsItsTimers) {
    struct Case {
        const char *why;
        std::function<void(HoldTest &)> reach;
    };
    const Case cases[] = {
        {"charging", [](HoldTest &t) { t.holdFor(800ms); }},
        {"draining",
         [](HoldTest &t) {
             t.holdFor(1200ms);
             t.hold->_end(false);
         }},
        {"waiting for the reset", [](HoldTest &t) { t.holdFor(1500ms); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto *disc = new QWidget;
        disc->resize(210, 210);
        // Each case gets a fresh control, and the fixture's first one stays at rest, so it adds no
        // timers to the final count.
        hold = new HoldToReveal(
            disc, [this] { ++revealed; }, *time, time, &window);
        const int before = revealed;
        c.reach(*this);
        // Taken before the deletion: the waiting case has revealed once by now, the other two not
        // at all, and the 3 s that follow must not change that.
        const int after = revealed;
        delete hold.data();
        time->advance(3s);  // a reset or completion would touch freed memory (the sanitizer sees it)
        EXPECT_EQ(revealed, after);
        EXPECT_LE(after - before, 1);
    }
    EXPECT_EQ(time->pendingTimers(), 0);
}

TEST_F(HoldTest, TheRevealActionMayRemoveTheControl) {
    auto *disc = new QWidget;
    // Declared before the control is made because the action captures it by reference and reads it
    // only when the hold completes, long after the assignment.
    QPointer<HoldToReveal> doomed;
    doomed = new HoldToReveal(
        disc, [&] { delete doomed.data(); }, *time, time, &window);
    doomed->_start();
    time->advance(1500ms);
    EXPECT_TRUE(doomed.isNull());
    // Well past the 220 ms reset, so a timer that outlived the control would have fired by now.
    time->advance(1s);
    EXPECT_EQ(time->pendingTimers(), 0);
}

// ---- drag to dismiss -------------------------------------------------------------------------------

TEST(DismissRule, PullsMoveTheSheetAndAReleaseDecides) {
    struct Case {
        const char *why;
        double pulledPx;
        dismiss::Release release;
    };
    // The drag is a fraction of a 320 px travel: 140 px is 0.4375 and still springs back, 150 px
    // is about 0.469 and closes, and 1000 px would be 3.125 but is capped at 1.
    const Case cases[] = {
        {"no pull", 0, dismiss::Release::nothing},
        {"100 px springs back", 100, dismiss::Release::springBack},
        {"exactly 140 px still springs back", 140, dismiss::Release::springBack},
        {"150 px closes", 150, dismiss::Release::close},
        {"far beyond the travel is capped", 1000, dismiss::Release::close},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const double drag = dismiss::afterOverscroll(0, c.pulledPx);
        EXPECT_NEAR(drag, std::min(1.0, c.pulledPx / 320), 1e-12);
        EXPECT_EQ(dismiss::onRelease(drag), c.release);
    }
    EXPECT_EQ(dismiss::springDuration(100.0 / 320), std::chrono::milliseconds(75));
    EXPECT_NEAR(dismiss::easeOutBack(0), 0, 1e-12);
    EXPECT_NEAR(dismiss::easeOutBack(1), 1, 1e-12);
    EXPECT_GT(dismiss::easeOutBack(0.8), 1.0);  // it overshoots before settling
}

class DismissTest : public ::testing::Test {
protected:
    DismissTest() {
        window.resize(600, 800);
        window.show();
        scroll = new QScrollArea;
        auto *inner = new QWidget;
        inner->setFixedSize(580, 2000);  // taller than the window: it scrolls
        scroll->setWidget(inner);
        scroll->setMinimumHeight(300);
        dismissible = new DismissibleSheet(scroll, scroll);
        sheet = BottomSheet::open(&window, dismissible);
    }
    void mouse(QEvent::Type type, double y) {
        const QPointF at(100, y);
        QMouseEvent e(type, at, dismissible->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dismissible, &e);
    }
    // Moves in ten equal steps, so 150 px goes through 115, 130 and so on to 250. The button stays
    // down afterwards; the caller sends the release that decides.
    void dragBy(double dy) {
        mouse(QEvent::MouseButtonPress, 100);
        for (int i = 1; i <= 10; ++i) mouse(QEvent::MouseMove, 100 + dy * i / 10);
    }
    // The same delta serves as pixel and angle delta. The event goes to the viewport, where a
    // scroll area receives its wheel input, and the phase tells a running gesture from its end.
    void wheel(QPoint pixels, Qt::ScrollPhase phase) {
        QWheelEvent e(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), pixels, pixels, Qt::NoButton,
                      Qt::NoModifier, phase, false);
        QApplication::sendEvent(scroll->viewport(), &e);
    }

    QWidget window;
    QScrollArea *scroll;
    DismissibleSheet *dismissible;
    // Guarded because a sheet is deleted once its closing has finished.
    QPointer<BottomSheet> sheet;
};

TEST_F(DismissTest, AMouseDragOf100SpringsBackAnd150Closes) {
    dragBy(100);
    EXPECT_NEAR(dismissible->drag(), 100.0 / 320, 0.01);
    EXPECT_NEAR(scroll->y(), 100, 2);  // the sheet moved down with the pull
    mouse(QEvent::MouseButtonRelease, 200);
    EXPECT_FALSE(sheet->isClosing());

    dragBy(150);
    mouse(QEvent::MouseButtonRelease, 250);
    EXPECT_TRUE(sheet->isClosing());
}

TEST_F(DismissTest, ScrolledContentScrollsBackBeforeTheSheetMoves) {
    scroll->verticalScrollBar()->setValue(60);
    dragBy(100);  // 60 px scroll the content back to its top, 40 px pull the sheet
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    // Only the 40 px beyond the top count, giving 0.125. Were the whole drag counted, it would be
    // about 0.313.
    EXPECT_NEAR(dismissible->drag(), 40.0 / 320, 0.01);
    mouse(QEvent::MouseButtonRelease, 200);
    EXPECT_FALSE(sheet->isClosing());
}

TEST_F(DismissTest, TouchpadOverscrollAtTheTopPullsAndItsEndReleases) {
    scroll->verticalScrollBar()->setValue(10);
    // The 80 px exceed the 10 px left to scroll, yet the surplus does not pull the sheet. Unlike a
    // mouse drag, a wheel event that starts below the top belongs wholly to the content.
    wheel(QPoint(0, 80), Qt::ScrollUpdate);  // not at the top: the content scrolls, the sheet stays
    EXPECT_EQ(dismissible->drag(), 0);
    scroll->verticalScrollBar()->setValue(0);
    for (int i = 0; i < 2; ++i) wheel(QPoint(0, 50), Qt::ScrollUpdate);
    EXPECT_NEAR(dismissible->drag(), 100.0 / 320, 1e-9);
    // The end of the gesture acts as the release: 2 x 50 px stay under the 140 px limit and spring
    // back, while the 3 x 50 px below pass it.
    wheel(QPoint(0, 0), Qt::ScrollEnd);
    EXPECT_FALSE(sheet->isClosing());
    for (int i = 0; i < 3; ++i) wheel(QPoint(0, 50), Qt::ScrollUpdate);
    wheel(QPoint(0, 0), Qt::ScrollEnd);
    EXPECT_TRUE(sheet->isClosing());
}

}  // namespace
}  // namespace tamsel
