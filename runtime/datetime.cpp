// Time values and calendar records: UTC and local-time conversions.
#include "ovcommon/runtime/datetime.h"

#include <sys/time.h>

#include "ovcommon/runtime/log.h"
#include "calendar.h"

namespace {

constexpr i64 kSecPerDay = 86400;

// (seconds + 1601 offset) x 10^6 + micro, or false when it does not fit or
// is negative.
bool ToValue(i64 i8Seconds, i64 i8Micro, TimeValue* ptv) {
  i64 v = 0;
  if (__builtin_add_overflow(i8Seconds, OV_TIME_EPOCH_DIFF_SEC, &v) ||
      __builtin_mul_overflow(v, OV_TIME_US_PER_SEC, &v) || __builtin_add_overflow(v, i8Micro, &v) || v < 0) {
    return false;
  }
  *ptv = v;
  return true;
}

void DateToTm(const DateTime* d, struct tm* tm) {
  *tm = {};
  tm->tm_year = d->year - 1900;
  tm->tm_mon = d->month - 1;
  tm->tm_mday = d->day;
  tm->tm_hour = d->hour;
  tm->tm_min = d->minute;
  tm->tm_sec = d->second;
}

// The calendar fields of a breakdown; false when the year does not fit.
bool TmToDate(const struct tm* tm, DateTime* d) {
  const i64 year = static_cast<i64>(tm->tm_year) + 1900;
  if (year < 0 || year > UINT16_MAX) return false;
  d->year = static_cast<u16>(year);
  d->month = static_cast<u16>(tm->tm_mon + 1);
  d->day = static_cast<u16>(tm->tm_mday);
  d->hour = static_cast<u16>(tm->tm_hour);
  d->minute = static_cast<u16>(tm->tm_min);
  d->second = static_cast<u16>(tm->tm_sec);
  d->weekday = static_cast<u16>(tm->tm_wday);
  return true;
}

// Splits a value into seconds and microseconds and breaks the seconds down.
u32 BreakValue(TimeValue tv, struct tm* (*pfnBreak)(const i64*, struct tm*), struct tm* tm, u32* pMicro) {
  i64 seconds = 0;
  if (OvTimeToUnix(tv, &seconds, pMicro) != OV_OK || pfnBreak(&seconds, tm) == nullptr) return OV_E_FAILED;
  return OV_OK;
}

}  // namespace

TimeValue OvTimeNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  TimeValue v = 0;
  return ToValue(tv.tv_sec, tv.tv_usec, &v) ? v : 0;
}

u32 OvTimeToUnix(TimeValue tvValue, i64* pi8Seconds, u32* pu4Micro) {
  if (pi8Seconds == nullptr) return OV_E_INVALID_PARAM;
  if (tvValue < 0) return OV_E_FAILED;
  *pi8Seconds = tvValue / OV_TIME_US_PER_SEC - OV_TIME_EPOCH_DIFF_SEC;
  if (pu4Micro != nullptr) *pu4Micro = static_cast<u32>(tvValue % OV_TIME_US_PER_SEC);
  return OV_OK;
}

const DateTime* OvTimeValidateDate(const DateTime* pDate) {
  if (pDate == nullptr) return nullptr;
  const DateTime& d = *pDate;
  if (d.year < 1900 || d.month < 1 || d.month > 12 || d.weekday > 6 || d.day < 1 ||
      d.day > OvDaysInMonth(d.year, d.month) || d.hour > 23 || d.minute > 59 || d.second > 60 ||
      d.millisecond > 999 || d.microsecond > 999) {
    return nullptr;
  }
  return pDate;
}

u32 OvTimeFromDate(const DateTime* pDate, TimeValue* ptvValue) {
  if (OvTimeValidateDate(pDate) == nullptr || ptvValue == nullptr) return OV_E_INVALID_PARAM;
  struct tm tm;
  DateToTm(pDate, &tm);
  if (!ToValue(OvTimeMakeUtc(&tm), pDate->millisecond * 1000 + pDate->microsecond, ptvValue)) {
    return OV_E_FAILED;
  }
  return OV_OK;
}

u32 OvTimeToDate(TimeValue tvValue, DateTime* pDate) {
  if (pDate == nullptr) return OV_E_INVALID_PARAM;
  struct tm tm;
  u32 micro = 0;
  DateTime d{};
  if (BreakValue(tvValue, OvTimeBreakUtc, &tm, &micro) != OV_OK || !TmToDate(&tm, &d)) return OV_E_FAILED;
  d.millisecond = static_cast<u16>(micro / 1000);
  d.microsecond = static_cast<u16>(micro % 1000);
  if (OvTimeValidateDate(&d) == nullptr) return OV_E_FAILED;
  *pDate = d;
  return OV_OK;
}

u32 OvTimeUtcToLocal(DateTime* pDate) {
  if (OvTimeValidateDate(pDate) == nullptr) return OV_E_INVALID_PARAM;
  struct tm tm;
  DateToTm(pDate, &tm);
  const i64 seconds = OvTimeMakeUtc(&tm);
  if (OvTimeBreakLocal(&seconds, &tm) == nullptr || !TmToDate(&tm, pDate)) return OV_E_FAILED;
  return OvTimeValidateDate(pDate) != nullptr ? OV_OK : OV_E_FAILED;
}

u32 OvTimeUtcToLocalValue(TimeValue* ptvValue) {
  if (ptvValue == nullptr) return OV_E_INVALID_PARAM;
  struct tm tm;
  u32 micro = 0;
  if (BreakValue(*ptvValue, OvTimeBreakLocal, &tm, &micro) != OV_OK) return OV_E_FAILED;
  return ToValue(OvTimeMakeUtc(&tm), micro, ptvValue) ? OV_OK : OV_E_FAILED;
}

u32 OvTimeLocalToUtcValue(TimeValue* ptvValue) {
  if (ptvValue == nullptr) return OV_E_INVALID_PARAM;
  // The local fields, broken down as if they were UTC.
  struct tm tm;
  u32 micro = 0;
  if (BreakValue(*ptvValue, OvTimeBreakUtc, &tm, &micro) != OV_OK) return OV_E_FAILED;
  tm.tm_isdst = -1;
  const i64 year = static_cast<i64>(tm.tm_year) + 1900;
  i64 t = 0;
  if (year >= 1971 && year <= 2037) {
    t = mktime(&tm);
  } else {
    // The zone's rules are known for a range of years only: convert in an
    // equivalent year and move the result back by whole years.
    tm.tm_year = OvTimeSafeYear(static_cast<i32>(year)) - 1900;
    t = mktime(&tm);
    const i64 normalised = static_cast<i64>(tm.tm_year) + 1900;
    t += (OvDaysFromCivil(year, 1, 1) - OvDaysFromCivil(normalised, 1, 1)) * kSecPerDay;
  }
  return ToValue(t, micro, ptvValue) ? OV_OK : OV_E_FAILED;
}

u32 OvTimeGetUtcNow(DateTime* pDate) {
  if (pDate == nullptr) return OV_E_INVALID_PARAM;
  const u32 rc = OvTimeToDate(OvTimeNow(), pDate);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvTimeGetLocalNow(DateTime* pDate) {
  if (pDate == nullptr) return OV_E_INVALID_PARAM;
  TimeValue v = OvTimeNow();
  u32 rc = OvTimeUtcToLocalValue(&v);
  if (rc == OV_OK) rc = OvTimeToDate(v, pDate);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

i64 OvTimeMakeUtc(const struct tm* pTm) {
  // Months outside 0..11 carry into the year.
  i64 year = static_cast<i64>(pTm->tm_year) + 1900;
  i64 month = pTm->tm_mon;
  year += OvFloorDiv(month, 12);
  month -= OvFloorDiv(month, 12) * 12;
  const i64 days = OvDaysFromCivil(year, static_cast<u32>(month) + 1, 1) + pTm->tm_mday - 1;
  return days * kSecPerDay + static_cast<i64>(pTm->tm_hour) * 3600 + static_cast<i64>(pTm->tm_min) * 60 +
         pTm->tm_sec;
}

struct tm* OvTimeBreakUtc(const i64* pi8Seconds, struct tm* pTm) {
  if (pi8Seconds == nullptr || pTm == nullptr) return nullptr;
  const time_t t = static_cast<time_t>(*pi8Seconds);
  return gmtime_r(&t, pTm);
}

struct tm* OvTimeBreakLocal(const i64* pi8Seconds, struct tm* pTm) {
  if (pi8Seconds == nullptr || pTm == nullptr) return nullptr;
  const time_t t = static_cast<time_t>(*pi8Seconds);
  return localtime_r(&t, pTm);
}

i32 OvTimeSafeYear(i32 i4Year) {
  const i64 y = i4Year;
  if (y >= 1971 && y <= 2037) return i4Year;
  const i64 n = y - 2001;
  const i64 c = OvFloorDiv(n, 100) - OvFloorDiv(n, 400);
  i64 v = y + 16 * c - (y <= 1970 ? 8 : 0);
  // Century years that are not leap years shift the weekday cycle.
  auto skipsLeap = [](i64 year) { return year % 100 == 0 && year % 400 != 0; };
  if (skipsLeap(y)) v += 11;
  if (skipsLeap(y - 1)) v += 17;
  const i64 r = v - OvFloorDiv(v, 28) * 28;
  return static_cast<i32>(y <= 1970 ? 1971 + (r + 25) % 28 : 2010 + (r + 6) % 28);
}
