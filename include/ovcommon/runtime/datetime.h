// Time values, calendar records, UTC and local-time conversions, text
// formatting and a millisecond stopwatch.
#ifndef OVCOMMON_RUNTIME_DATETIME_H
#define OVCOMMON_RUNTIME_DATETIME_H

#include <ctime>

#include "ovcommon/runtime/result.h"

// Microseconds since 1601-01-01 00:00:00, UTC or local wall-clock time.
// Negative values are refused by every conversion.
typedef i64 TimeValue;

enum : i64 {
  OV_TIME_EPOCH_DIFF_SEC = 11644473600LL, // 1601-01-01 to 1970-01-01
  OV_TIME_US_PER_SEC = 1000000LL,
};

// A calendar record; the weekday is 0 for Sunday.
struct DateTime {
  u16 year;
  u16 month;  // 1-12
  u16 day;    // 1-31
  u16 weekday;
  u16 hour;
  u16 minute;
  u16 second; // 0-60
  u16 millisecond;
  u16 microsecond;
};
static_assert(sizeof(DateTime) == 18);

// The current UTC value from the real-time clock (0 if before 1601).
TimeValue OvTimeNow();
// Seconds since 1970 and, when pu4Micro is not NULL, the microseconds.
// 0xE0600003 for a negative value.
u32 OvTimeToUnix(TimeValue tvValue, i64* pi8Seconds, u32* pu4Micro);
// pDate when every field is in range (year >= 1900, day within its month,
// second up to 60), else NULL. The weekday is not compared with the date.
const DateTime* OvTimeValidateDate(const DateTime* pDate);
// The value of a UTC record; its weekday is not used.
u32 OvTimeFromDate(const DateTime* pDate, TimeValue* ptvValue);
// The UTC record of a value; 0xE0600003 for values before 1900.
u32 OvTimeToDate(TimeValue tvValue, DateTime* pDate);
// Converts a UTC record to local time in place (milli- and microseconds
// kept). 0xE0600003 when the local date cannot be represented; the record
// is overwritten all the same.
u32 OvTimeUtcToLocal(DateTime* pDate);
// Converts a UTC value to the local value in place.
u32 OvTimeUtcToLocalValue(TimeValue* ptvValue);
// Converts a local value to the UTC value in place; years outside
// 1971..2037 use the rules of an equivalent year (OvTimeSafeYear).
u32 OvTimeLocalToUtcValue(TimeValue* ptvValue);
// The current date in UTC and in local time.
u32 OvTimeGetUtcNow(DateTime* pDate);
u32 OvTimeGetLocalNow(DateTime* pDate);

// Formats the record, size-negotiated with its NUL. A NULL or empty pattern
// gives "YYYY-MM-DD hh:mm:ss". Pattern letters: Y year (YYYY, YY), M month,
// D day, H hour, h 12-hour clock, m minute, s second (doubled: two digits,
// single: no leading zero), S milliseconds and u microseconds (tripled),
// t AM/PM (tt) or A/P (t); tokens are taken in that order within each step
// up to one literal character.
u32 OvTimeFormat(const DateTime* pDate, const char* pszPattern, char* pszOut, u32* pu4Len);

// Seconds since 1970 of the calendar fields read as UTC (proleptic
// Gregorian; weekday, day of year and zone fields are ignored).
i64 OvTimeMakeUtc(const struct tm* pTm);
// The system's UTC and local breakdowns; pTm, or NULL when the seconds
// cannot be broken down.
struct tm* OvTimeBreakUtc(const i64* pi8Seconds, struct tm* pTm);
struct tm* OvTimeBreakLocal(const i64* pi8Seconds, struct tm* pTm);
// A year of 1971..2037 with the leap status and 1 January weekday of i4Year.
i32 OvTimeSafeYear(i32 i4Year);

// A millisecond stopwatch on the monotonic clock.
struct Stopwatch {
  u32 tag;     // "EMIT"
  u64 start;   // microseconds
  u64 lastLap; // microseconds; 0 before the first lap
};

// A new running stopwatch, or NULL without memory.
Stopwatch* OvStopwatchStart();
// Milliseconds (rounded up) since the last lap or the start; records the
// lap. 0xFFFFFFFF for a bad stopwatch or a clock that went back.
u32 OvStopwatchLap(Stopwatch* pWatch);
// Milliseconds (rounded up) since the start; microseconds since the last
// lap or the start in *pu4Micro when asked. Frees the stopwatch and clears
// the pointer. -1 for a bad stopwatch, or a clock that went back (then the
// stopwatch stays).
i32 OvStopwatchStop(Stopwatch** ppWatch, u32* pu4Micro);
// Frees a correctly tagged stopwatch; clears the pointer.
void OvStopwatchFree(Stopwatch** ppWatch);

#endif
