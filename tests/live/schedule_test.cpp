/*
 * Checks how a weekly show plan is turned into the show on air and the one after it. Each test
 * builds slots and a moment from plain text and numbers, hands both to the schedule functions and
 * compares the show names that come back. The helpers fix the week and turn a missing result into
 * a dash, so one table can hold hits and misses alike.
 */
#include "live/schedule.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

ShowSlot slot(const char *day, const char *start, const char *end, const char *show) {
    ShowSlot s;
    s.day = QString::fromUtf8(day);
    s.timeStart = QString::fromUtf8(start);
    s.timeEnd = QString::fromUtf8(end);
    s.show = QString::fromUtf8(show);
    return s;
}

// 2026-12-14 is a Monday.
QDateTime at(int dayOfWeek, int hour, int minute) {
    // Adding the day number to the 13th gives the 14th for Monday and the 20th for Sunday, so 1 to
    // 7 stay within one week.
    return QDateTime(QDate(2026, 12, 13 + dayOfWeek), QTime(hour, minute));
}

QString showOf(const std::optional<ShowSlot> &s) { return s ? s->show : QStringLiteral("-"); }

TEST(Schedule, WeekMinuteCountsFromMondayMidnight) {
    EXPECT_EQ(weekMinuteOf(at(1, 0, 0)), 0);
    EXPECT_EQ(weekMinuteOf(at(2, 1, 30)), 1530);
    // Six full days are 8,640 minutes and 23:59 adds 1,439, which makes the last minute of the
    // week.
    EXPECT_EQ(weekMinuteOf(at(7, 23, 59)), 10079);
}

TEST(Schedule, CurrentAndNextShow) {
    // The slots stand out of time order, so a lookup that relied on the list order would fail
    // here.
    const std::vector<ShowSlot> week = {
        slot("Mittwoch", "00:00", "00:00", "Ganzer Mittwoch"),
        slot("Montag", "22:00", "02:00", "Nachtschicht"),
        slot("Montag", "06:00", "10:00", "Morgen"),
        slot("Sonntag", "22:00", "01:00", "Sonntagnacht"),
        slot("montag", "00:00", "00:00", "Kleingeschrieben"),  // no place in the week
        slot("Dienstag", "10:00", "12:00", "Mittag"),
    };
    struct Case {
        QDateTime now;
        const char *current;
        const char *next;
    };
    const Case cases[] = {
        {at(1, 5, 59), "-", "Morgen"},
        {at(1, 6, 0), "Morgen", "Nachtschicht"},  // a show that starts now is current, not next
        {at(1, 23, 0), "Nachtschicht", "Mittag"},
        {at(2, 1, 30), "Nachtschicht", "Mittag"},  // past midnight, still Monday's slot
        {at(2, 2, 0), "-", "Mittag"},
        {at(3, 0, 0), "Ganzer Mittwoch", "Sonntagnacht"},
        {at(3, 23, 59), "Ganzer Mittwoch", "Sonntagnacht"},
        {at(7, 23, 0), "Sonntagnacht", "Morgen"},  // the week wraps for the next show
        {at(1, 0, 30), "-", "Morgen"},             // ...but not for the current one
    };
    for (const auto &c : cases) {
        EXPECT_EQ(showOf(currentShowAt(week, c.now)), QString::fromUtf8(c.current)) << c.now.toString().toStdString();
        EXPECT_EQ(showOf(nextShowAt(week, c.now)), QString::fromUtf8(c.next)) << c.now.toString().toStdString();
    }
}

TEST(Schedule, NoKnownSlotsMeansNoShow) {
    EXPECT_EQ(nextShowAt({}, at(1, 0, 0)), std::nullopt);
    EXPECT_EQ(nextShowAt({slot("montag", "06:00", "10:00", "x")}, at(1, 0, 0)), std::nullopt);
    EXPECT_EQ(currentShowAt({slot("montag", "00:00", "00:00", "x")}, at(1, 6, 0)), std::nullopt);
}

}  // namespace
}  // namespace tamsel
