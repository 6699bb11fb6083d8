#pragma once
// Week arithmetic of the programme. The week runs from Monday 00:00 to Sunday 24:00, in minutes of
// local wall-clock time; it is not circular for "on air now" (a Sunday slot past midnight is not on
// air early on Monday) but is for "next".

#include "live/records.h"

#include <optional>
#include <vector>

namespace tamsel {

// (weekday - 1) * 1440 + hour * 60 + minute, Monday = 1.
int weekMinuteOf(const QDateTime &time);

// The first slot, in list order, with weekStart <= now < weekEnd; slots of unknown days never match.
std::optional<ShowSlot> currentShowAt(const std::vector<ShowSlot> &schedule, const QDateTime &now);
// The earliest slot that starts strictly after now, else the week's earliest slot; none without
// slots of known days.
std::optional<ShowSlot> nextShowAt(const std::vector<ShowSlot> &schedule, const QDateTime &now);

}  // namespace tamsel
