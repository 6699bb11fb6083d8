// Small helpers shared by the server's modules: time formatting, German local time, trimming and a
// stable hash for the deterministic simulations (audience, weather, studio).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsel::network {

using SystemTime = std::chrono::system_clock::time_point;

// Milliseconds since the Unix epoch.
std::int64_t toMs(SystemTime t);
SystemTime fromMs(std::int64_t ms);

// ISO 8601 date-time in this machine's local time with its zone offset, e.g.
// "2026-12-15T13:45:12+01:00". Used for "createdAt" of song requests.
std::string isoLocal(std::int64_t ms);

// Offset of German civil time (CET/CEST) from UTC at the given moment, in seconds: 7200 from the
// last Sunday of March 01:00 UTC to the last Sunday of October 01:00 UTC, 3600 otherwise. The
// weather follows German time whatever the zone of this machine is.
int germanUtcOffsetSeconds(SystemTime t);

// Broken-down German civil time.
struct GermanTime {
    int year = 1970;
    int dayOfYear = 0;  // 0 = 1 January
    int hour = 0;
    int minute = 0;
    int weekday = 0;  // 0 = Monday ... 6 = Sunday
};
GermanTime germanTime(SystemTime t);

// Leading and trailing ASCII white space removed.
std::string trim(std::string_view text);

// 64-bit FNV-1a followed by a final mix; stable across runs and platforms.
std::uint64_t stableHash(std::string_view text, std::uint64_t salt = 0);

// A value in [0, 1) drawn from a hash.
double unitFromHash(std::uint64_t h);

}  // namespace tamsel::network
