/*
 * Turns a moment into a minute of the week and compares it with the week minutes each slot
 * reports. Both lookups return a copy of the slot.
 */
#include "live/schedule.h"

#include <algorithm>

namespace tamsel {

int weekMinuteOf(const QDateTime &time) {
    // Seconds are dropped. Wednesday 14:30 gives 2 * 1440 + 14 * 60 + 30 = 3750.
    const QDate date = time.date();
    const QTime clock = time.time();
    return (date.dayOfWeek() - 1) * 1440 + clock.hour() * 60 + clock.minute();
}

std::optional<ShowSlot> currentShowAt(const std::vector<ShowSlot> &schedule, const QDateTime &now) {
    const int minute = weekMinuteOf(now);
    for (const auto &slot : schedule) {
        const int start = slot.weekStart();
        if (start == -1) continue;
        // The end is exclusive, so of two back-to-back slots the later one matches at the shared
        // minute.
        if (start <= minute && minute < slot.weekEnd()) return slot;
    }
    return std::nullopt;
}

std::optional<ShowSlot> nextShowAt(const std::vector<ShowSlot> &schedule, const QDateTime &now) {
    struct Known {
        int start;
        const ShowSlot *slot;
    };
    std::vector<Known> known;
    known.reserve(schedule.size());
    for (const auto &slot : schedule)
        if (const int start = slot.weekStart(); start != -1) known.push_back({start, &slot});
    if (known.empty()) return std::nullopt;
    // Stable, so slots with the same start keep their list order and the first listed wins.
    std::stable_sort(known.begin(), known.end(), [](const Known &a, const Known &b) { return a.start < b.start; });

    const int minute = weekMinuteOf(now);
    for (const auto &k : known)
        if (k.start > minute) return *k.slot;
    // Nothing starts later this week, so wrap round to the first start of the week.
    return *known.front().slot;
}

}  // namespace tamsel
