// The weekly programme, and the week arithmetic that runs over whatever it holds.
#include "fuzz_support.h"
#include "live/live_parse.h"
#include "live/schedule.h"

#include <QDate>
#include <QTime>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    const auto result = parseSchedule(fuzz::jsonBodyOf(data, size));
    TAMSEL_FUZZ_CHECK((result.kind == result.failed) == !result.error.isEmpty());
    if (result.kind != result.ok) TAMSEL_FUZZ_CHECK(result.value.empty());
    for (const ShowSlot &slot : result.value) {
        (void)slot.timeRange();
        if (slot.weekdayIndex() < 0) TAMSEL_FUZZ_CHECK(slot.weekStart() == -1 && slot.weekEnd() == -1);
    }
    // 2026-12-14 is a Monday: the start of the week, a Sunday night and the last minute.
    static const QDateTime moments[] = {QDateTime(QDate(2026, 12, 14), QTime(0, 0)),
                                        QDateTime(QDate(2026, 12, 16), QTime(12, 30)),
                                        QDateTime(QDate(2026, 12, 20), QTime(23, 59))};
    for (const QDateTime &now : moments) {
        if (const auto current = currentShowAt(result.value, now)) {
            const int minute = weekMinuteOf(now);
            TAMSEL_FUZZ_CHECK(current->weekStart() <= minute && minute < current->weekEnd());
        }
        if (const auto next = nextShowAt(result.value, now)) TAMSEL_FUZZ_CHECK(next->weekdayIndex() >= 0);
    }
    return 0;
}
