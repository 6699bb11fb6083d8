/*
 * Checks that advance() runs due callbacks in time order, with now() reading each one's due time.
 * Handles own their timers, so the tests hold them in locals.
 */
#include "platform/virtual_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamsel {

TEST(VirtualTime, FiresTimersInDueOrderAndMovesTheClock) {
    auto vt = VirtualTime::create();
    const auto start = vt->now();
    std::vector<int> fired;
    std::vector<qint64> at;
    auto a = vt->singleShot(Millis(2000), [&] {
        fired.push_back(2);
        at.push_back(start.msecsTo(vt->now()));
    });
    auto b = vt->singleShot(Millis(1000), [&] {
        fired.push_back(1);
        at.push_back(start.msecsTo(vt->now()));
    });
    auto p = vt->periodic(Millis(1500), [&] {
        fired.push_back(15);
        at.push_back(start.msecsTo(vt->now()));
    });
    vt->advance(Millis(3000));
    // The periodic timer fires at 1500 and again at 3000: a timer due exactly at the end of the
    // advance still fires.
    EXPECT_EQ(fired, (std::vector<int>{1, 15, 2, 15}));
    EXPECT_EQ(at, (std::vector<qint64>{1000, 1500, 2000, 3000}));
    EXPECT_EQ(start.msecsTo(vt->now()), 3000);
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(p.isActive());
}

TEST(VirtualTime, CancelAndHandleDestructionStopATimer) {
    auto vt = VirtualTime::create();
    int count = 0;
    auto p = vt->periodic(Millis(100), [&] { ++count; });
    {
        auto dropped = vt->singleShot(Millis(50), [&] { count += 100; });
    }
    vt->advance(Millis(250));
    p.cancel();
    vt->advance(Millis(1000));
    // Fired at 100 and 200, then cancelled at 250; the dropped timer would have added 100.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(vt->pendingTimers(), 0);
}

TEST(VirtualTime, TimerStartedInsideACallbackFiresInTheSameAdvance) {
    auto vt = VirtualTime::create();
    // Declared outside the callback so the inner timer outlives it; that timer is due at 100 + 100
    // = 200.
    TimerHandle second;
    int fired = 0;
    auto first = vt->singleShot(Millis(100), [&] { second = vt->singleShot(Millis(100), [&] { ++fired; }); });
    vt->advance(Millis(200));
    EXPECT_EQ(fired, 1);
}

}  // namespace tamsel
