#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr TimeValue kUnixEpoch = 11644473600000000LL;

DateTime Date(u16 y, u16 mo, u16 d, u16 h = 0, u16 mi = 0, u16 s = 0, u16 ms = 0, u16 us = 0, u16 wd = 0) {
  return DateTime{y, mo, d, wd, h, mi, s, ms, us};
}

std::string Show(const DateTime& d) {
  char buf[96];
  snprintf(buf, sizeof buf, "%u-%u-%u %u:%u:%u.%03u%03u wd%u", d.year, d.month, d.day, d.hour, d.minute,
           d.second, d.millisecond, d.microsecond, d.weekday);
  return buf;
}

// Runs a Python script and returns its output split into lines of integers.
std::vector<std::vector<i64>> PythonRows(const std::string& script) {
  int status = -1;
  std::istringstream out(ovtest::RunPython(script, &status));
  EXPECT_EQ(status, 0) << script;
  std::vector<std::vector<i64>> rows;
  std::string line;
  while (std::getline(out, line)) {
    std::istringstream fields(line);
    std::vector<i64> row;
    for (i64 v; fields >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

using ovtest::ZoneScope;

TEST(OvTime, KnownValues) {
  TimeValue v = -1;
  DateTime d{};
  // 1601 is before the first year a record can hold: check the fields form.
  struct tm tm {};
  tm.tm_year = 1601 - 1900;
  tm.tm_mday = 1;
  EXPECT_EQ(OvTimeMakeUtc(&tm), -11644473600LL);

  d = Date(1970, 1, 1);
  ASSERT_EQ(OvTimeFromDate(&d, &v), OV_OK);
  EXPECT_EQ(v, kUnixEpoch);
  d = Date(1900, 1, 1);
  ASSERT_EQ(OvTimeFromDate(&d, &v), OV_OK);
  EXPECT_EQ(v, 9435484800000000LL);

  ASSERT_EQ(OvTimeToDate(9435484800000000LL + 123456, &d), OV_OK);
  EXPECT_EQ(Show(d), "1900-1-1 0:0:0.123456 wd1");
  const DateTime before = d;
  EXPECT_EQ(OvTimeToDate(9435484800000000LL - 1, &d), OV_E_FAILED);  // 1899
  EXPECT_EQ(Show(d), Show(before));
  EXPECT_EQ(OvTimeToDate(-1, &d), OV_E_FAILED);
  EXPECT_EQ(OvTimeToDate(0, nullptr), OV_E_INVALID_PARAM);
  // Years beyond the record's 16 bits are refused, not wrapped.
  EXPECT_EQ(OvTimeToDate(INT64_MAX, &d), OV_E_FAILED);
  EXPECT_EQ(Show(d), Show(before));

  i64 sec = 0;
  u32 micro = 0;
  EXPECT_EQ(OvTimeToUnix(kUnixEpoch + 1500001, &sec, &micro), OV_OK);
  EXPECT_EQ(sec, 1);
  EXPECT_EQ(micro, 500001u);
  EXPECT_EQ(OvTimeToUnix(0, &sec, nullptr), OV_OK);
  EXPECT_EQ(sec, -11644473600LL);
  EXPECT_EQ(OvTimeToUnix(-1, &sec, &micro), OV_E_FAILED);
  EXPECT_EQ(OvTimeFromDate(&d, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvTimeFromDate(nullptr, &v), OV_E_INVALID_PARAM);
}

TEST(OvTime, ValidateDate) {
  struct Case {
    DateTime d;
    bool ok;
  } cases[] = {
      {Date(2000, 2, 29), true},
      {Date(2024, 12, 31, 23, 59, 60, 999, 999, 6), true},
      {Date(1900, 1, 1), true},
      {Date(1899, 12, 31), false},
      {Date(1900, 2, 29), false},
      {Date(2023, 2, 29), false},
      {Date(2024, 4, 31), false},
      {Date(2024, 13, 1), false},
      {Date(2024, 0, 1), false},
      {Date(2024, 1, 0), false},
      {Date(2024, 1, 1, 0, 0, 0, 0, 0, 7), false},
      {Date(2024, 1, 1, 24), false},
      {Date(2024, 1, 1, 0, 60), false},
      {Date(2024, 1, 1, 0, 0, 61), false},
      {Date(2024, 1, 1, 0, 0, 0, 1000), false},
      {Date(2024, 1, 1, 0, 0, 0, 0, 1000), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OvTimeValidateDate(&c.d), c.ok ? &c.d : nullptr) << Show(c.d);
  }
  EXPECT_EQ(OvTimeValidateDate(nullptr), nullptr);
}

// Random UTC dates of 1900..9999 against Python's calendar.
TEST(OvTime, UtcConversionsAgreeWithPython) {
  const auto rows = PythonRows(R"(
import calendar, datetime, random
r = random.Random(1601)
for _ in range(3000):
    t = datetime.datetime(r.randint(1900, 9999), r.randint(1, 12), 1) + datetime.timedelta(
        days=r.randint(0, 30), seconds=r.randint(0, 86399), microseconds=r.randint(0, 999999))
    v = (calendar.timegm(t.timetuple()) + 11644473600) * 1000000 + t.microsecond
    print(t.year, t.month, t.day, (t.weekday() + 1) % 7, t.hour, t.minute, t.second, t.microsecond, v)
)");
  ASSERT_EQ(rows.size(), 3000u);
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 9u);
    const DateTime want = Date(r[0], r[1], r[2], r[4], r[5], r[6], r[7] / 1000, r[7] % 1000, r[3]);
    DateTime noWeekday = want;
    noWeekday.weekday = 0;
    TimeValue v = 0;
    ASSERT_EQ(OvTimeFromDate(&noWeekday, &v), OV_OK) << Show(want);
    EXPECT_EQ(v, r[8]) << Show(want);
    DateTime got{};
    ASSERT_EQ(OvTimeToDate(r[8], &got), OV_OK) << r[8];
    EXPECT_EQ(Show(got), Show(want));
  }
}

// The C library's timegm is an independent reference for the arithmetic,
// also for fields outside their usual ranges.
TEST(OvTime, MakeUtcMatchesTimegm) {
  srand(7);
  for (int i = 0; i < 20000; ++i) {
    struct tm tm {};
    tm.tm_year = rand() % 12000 - 2000;
    tm.tm_mon = rand() % 40 - 14;
    tm.tm_mday = rand() % 70 - 20;
    tm.tm_hour = rand() % 50 - 10;
    tm.tm_min = rand() % 200 - 50;
    tm.tm_sec = rand() % 200 - 50;
    struct tm copy = tm;
    EXPECT_EQ(OvTimeMakeUtc(&tm), static_cast<i64>(timegm(&copy)))
        << tm.tm_year << " " << tm.tm_mon << " " << tm.tm_mday;
  }
}

TEST(OvTime, SafeYearKeepsLeapStatusAndWeekday) {
  // Leap status and weekday of 1 January for every year 1..9999.
  const auto rows = PythonRows(R"(
import calendar, datetime
for y in range(1, 10000):
    print(int(calendar.isleap(y)), datetime.date(y, 1, 1).weekday())
)");
  ASSERT_EQ(rows.size(), 9999u);
  auto leap = [&](i32 y) { return rows[y - 1][0]; };
  auto weekday = [&](i32 y) { return rows[y - 1][1]; };
  for (i32 y = 1; y <= 9999; ++y) {
    const i32 s = OvTimeSafeYear(y);
    ASSERT_GE(s, 1971) << y;
    ASSERT_LE(s, 2037) << y;
    if (y >= 1971 && y <= 2037) {
      EXPECT_EQ(s, y);
    }
    EXPECT_EQ(leap(s), leap(y)) << y;
    EXPECT_EQ(weekday(s), weekday(y)) << y;
  }
  const std::pair<i32, i32> known[] = {{2038, 2010}, {2100, 2027}, {2400, 2028}, {1970, 1998},
                                       {1900, 1979}, {1601, 1973}, {2000, 2000}};
  for (const auto& [y, s] : known) EXPECT_EQ(OvTimeSafeYear(y), s) << y;
}

// New York against Python's zoneinfo. UTC to local over 1900..9999; local
// to UTC for 1971 on (earlier years use the rules of an equivalent year, not
// the zone's history), skipping times that a clock change makes ambiguous.
TEST(OvTime, LocalConversionsAgreeWithZoneinfo) {
  ZoneScope zone("America/New_York");
  const auto rows = PythonRows(R"(
import datetime, random, zoneinfo
z = zoneinfo.ZoneInfo("America/New_York")
utc = datetime.timezone.utc
r = random.Random(2121)
E = datetime.datetime(1601, 1, 1)
def us(t): return (t - E) // datetime.timedelta(microseconds=1)
n = 0
while n < 2000:
    t = datetime.datetime(r.randint(1900, 9999), r.randint(1, 12), 1) + datetime.timedelta(
        days=r.randint(0, 30), seconds=r.randint(0, 86399), microseconds=r.randint(0, 999999))
    loc = t.replace(tzinfo=utc).astimezone(z).replace(tzinfo=None)
    print(0, us(t), us(loc))
    if t.year >= 1971:
        a = t.replace(tzinfo=z, fold=0)
        b = t.replace(tzinfo=z, fold=1)
        if a.utcoffset() == b.utcoffset() and a.astimezone(utc).astimezone(z).replace(tzinfo=None) == t:
            print(1, us(t), us(a.astimezone(utc).replace(tzinfo=None)))
    n += 1
)");
  ASSERT_GT(rows.size(), 3000u);
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 3u);
    TimeValue v = r[1];
    if (r[0] == 0) {
      ASSERT_EQ(OvTimeUtcToLocalValue(&v), OV_OK);
      EXPECT_EQ(v, r[2]) << "utc " << r[1];
      // The record form agrees with the value form.
      DateTime d{}, want{};
      ASSERT_EQ(OvTimeToDate(r[1], &d), OV_OK);
      if (OvTimeToDate(r[2], &want) == OV_OK) {
        EXPECT_EQ(OvTimeUtcToLocal(&d), OV_OK);
        EXPECT_EQ(Show(d), Show(want));
      }
    } else {
      ASSERT_EQ(OvTimeLocalToUtcValue(&v), OV_OK);
      EXPECT_EQ(v, r[2]) << "local " << r[1];
    }
  }
}

// A zone without clock changes checks the year shifting for every year.
TEST(OvTime, FixedZoneRoundTripsInEveryYear) {
  ZoneScope zone("Etc/GMT+5");  // UTC-5 all year
  constexpr TimeValue kFive = 5LL * 3600 * 1000000;
  for (u16 y = 1900; y <= 9999; y += 7) {
    DateTime d = Date(y, 2, 28, 21, 30, 15, 250, 125);
    TimeValue utc = 0;
    ASSERT_EQ(OvTimeFromDate(&d, &utc), OV_OK);
    TimeValue local = utc;
    ASSERT_EQ(OvTimeUtcToLocalValue(&local), OV_OK);
    EXPECT_EQ(local, utc - kFive) << y;
    ASSERT_EQ(OvTimeLocalToUtcValue(&local), OV_OK);
    EXPECT_EQ(local, utc) << y;
  }
}

TEST(OvTime, LocalConversionFailures) {
  {
    ZoneScope zone("Etc/GMT+5");
    // The local date falls in 1899: refused, the record already overwritten.
    DateTime d = Date(1900, 1, 1);
    EXPECT_EQ(OvTimeUtcToLocal(&d), OV_E_FAILED);
    EXPECT_EQ(Show(d), "1899-12-31 19:0:0.000000 wd0");
    DateTime bad = Date(2024, 2, 30);
    EXPECT_EQ(OvTimeUtcToLocal(&bad), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvTimeUtcToLocal(nullptr), OV_E_INVALID_PARAM);
    TimeValue v = 0;  // 1601-01-01 00:00 UTC is still 1600 locally
    EXPECT_EQ(OvTimeUtcToLocalValue(&v), OV_E_FAILED);
  }
  ZoneScope zone("Etc/GMT-14");  // UTC+14
  TimeValue v = INT64_MAX;       // no wrap past the largest value
  EXPECT_EQ(OvTimeUtcToLocalValue(&v), OV_E_FAILED);
  for (auto* f : {OvTimeUtcToLocalValue, OvTimeLocalToUtcValue}) {
    v = -1;
    EXPECT_EQ(f(&v), OV_E_FAILED);
    EXPECT_EQ(f(nullptr), OV_E_INVALID_PARAM);
  }
}

TEST(OvTime, NowAgreesWithTheSystemClock) {
  ZoneScope zone("Etc/GMT-3");  // UTC+3
  // Bounded by readings on either side, however long the calls take;
  // time() may lag the clock by a tick.
  const i64 before = time(nullptr);
  i64 sec = 0;
  ASSERT_EQ(OvTimeToUnix(OvTimeNow(), &sec, nullptr), OV_OK);
  const i64 after = time(nullptr);
  EXPECT_GE(sec, before);
  EXPECT_LE(sec, after + 1);
  DateTime utc1{}, local{}, utc2{};
  ASSERT_EQ(OvTimeGetUtcNow(&utc1), OV_OK);
  ASSERT_EQ(OvTimeGetLocalNow(&local), OV_OK);
  ASSERT_EQ(OvTimeGetUtcNow(&utc2), OV_OK);
  TimeValue u1 = 0, l = 0, u2 = 0;
  ASSERT_EQ(OvTimeFromDate(&utc1, &u1), OV_OK);
  ASSERT_EQ(OvTimeFromDate(&local, &l), OV_OK);
  ASSERT_EQ(OvTimeFromDate(&utc2, &u2), OV_OK);
  const TimeValue threeHours = TimeValue{3} * 3600 * 1000000;
  EXPECT_GE(l - threeHours, u1);
  EXPECT_LE(l - threeHours, u2);
  EXPECT_EQ(OvTimeGetUtcNow(nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvTimeGetLocalNow(nullptr), OV_E_INVALID_PARAM);
}

}  // namespace
