/*
 * Converts between time points and milliseconds, works out German civil time and turns text into
 * repeatable pseudo-random numbers. germanTime shifts the UTC seconds by germanUtcOffsetSeconds
 * and breaks the sum down as if it were UTC, so the machine's zone plays no part there; isoLocal
 * is the one function that uses that zone.
 */
#include "time_util.h"

#include <cstdio>
#include <ctime>

namespace tamsel::network {

std::int64_t toMs(SystemTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

SystemTime fromMs(std::int64_t ms) { return SystemTime(std::chrono::milliseconds(ms)); }

std::string isoLocal(std::int64_t ms) {
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    long offset = local.tm_gmtoff;
    char sign = offset < 0 ? '-' : '+';
    // The sign is already kept, so division and remainder work on a non-negative number: -12600 s
    // gives -03:30.
    if (offset < 0) offset = -offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
    return std::string(date) + zone;
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last:
    // 1970-01-01 is worked out as year 1969, month 10 counted from March = 0, and gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Unix seconds of 01:00 UTC on the last Sunday of the month.
std::int64_t lastSundayOneUtc(int year, unsigned month) {
    const unsigned lastDay = 31;  // March and October both have 31 days
    std::int64_t days = daysFromCivil(year, month, lastDay);
    // 1970-01-01 was a Thursday: weekday with 0 = Sunday is (days + 4) mod 7.
    const std::int64_t weekday = ((days + 4) % 7 + 7) % 7;
    // 31 March 2026 is a Tuesday, weekday 2, so the result is Sunday the 29th.
    days -= weekday;
    return days * 86400 + 3600;
}

std::tm utcOf(std::int64_t secs) {
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
}

}  // namespace

int germanUtcOffsetSeconds(SystemTime t) {
    const std::int64_t secs = toMs(t) / 1000;
    // The UTC year is enough: around New Year, when the German year can already be the next one,
    // either year gives winter time.
    const int year = utcOf(secs).tm_year + 1900;
    const bool summer = secs >= lastSundayOneUtc(year, 3) && secs < lastSundayOneUtc(year, 10);
    return summer ? 7200 : 3600;
}

GermanTime germanTime(SystemTime t) {
    const std::int64_t secs = toMs(t) / 1000 + germanUtcOffsetSeconds(t);
    const std::tm tm = utcOf(secs);
    GermanTime g;
    g.year = tm.tm_year + 1900;
    g.dayOfYear = tm.tm_yday;
    g.hour = tm.tm_hour;
    g.minute = tm.tm_min;
    // tm_wday counts from Sunday = 0; this makes Monday 0 and Sunday 6.
    g.weekday = (tm.tm_wday + 6) % 7;
    return g;
}

std::string trim(std::string_view text) {
    const char *ws = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(ws);
    return std::string(text.substr(first, last - first + 1));
}

std::uint64_t stableHash(std::string_view text, std::uint64_t salt) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (salt * 0x9E3779B97F4A7C15ULL);
    // unsigned char gives bytes above 127, as in UTF-8 umlauts, the same value whether plain char
    // is signed or not.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    // splitmix64 finaliser, so nearby inputs give unrelated outputs
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

// The upper 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never rounds up
// to 1.
double unitFromHash(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

}  // namespace tamsel::network
