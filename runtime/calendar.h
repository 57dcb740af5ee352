// Proleptic Gregorian calendar arithmetic shared by the time functions.
#ifndef OVCOMMON_RUNTIME_CALENDAR_H
#define OVCOMMON_RUNTIME_CALENDAR_H

#include "ovcommon/runtime/types.h"

// Division rounding towards minus infinity.
constexpr i64 OvFloorDiv(i64 a, i64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

constexpr bool OvIsLeapYear(i64 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of month 1..12.
constexpr u32 OvDaysInMonth(i64 year, u32 month) {
  constexpr u8 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && OvIsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date (month 1..12, day from 1).
constexpr i64 OvDaysFromCivil(i64 year, u32 month, u32 day) {
  year -= month <= 2 ? 1 : 0;
  const i64 era = OvFloorDiv(year, 400);
  const i64 yoe = year - era * 400;                                  // 0..399
  const i64 doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // from 1 March
  const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

static_assert(OvDaysFromCivil(1970, 1, 1) == 0);
static_assert(OvDaysFromCivil(1601, 1, 1) * 86400 == -11644473600LL);
static_assert(OvDaysFromCivil(2000, 3, 1) == 11017);

#endif
