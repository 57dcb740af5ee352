#include "support/test_support.h"

namespace {

TEST(OvStopwatch, LapsAndStopMeasureTheMonotonicClock) {
  Stopwatch* w = OvStopwatchStart();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->tag, 0x54494D45u);
  EXPECT_EQ(w->lastLap, 0u);
  EXPECT_LE(OvStopwatchLap(w), 1u);
  OvSleep(30);
  const u32 lap = OvStopwatchLap(w);
  EXPECT_GE(lap, 30u);
  EXPECT_LT(lap, 1000u);
  OvSleep(20);
  u32 micro = 0;
  const i32 total = OvStopwatchStop(&w, &micro);
  EXPECT_EQ(w, nullptr);
  EXPECT_GE(total, 50);
  EXPECT_GE(micro, 20000u);
  EXPECT_LT(static_cast<i64>(micro), total * 1000LL);
}

TEST(OvStopwatch, RoundsPartialMillisecondsUp) {
  Stopwatch* w = OvStopwatchStart();
  ASSERT_NE(w, nullptr);
  // Put the start 1 us and then 1001 us back: a lap is 1 ms and 2 ms then
  // (plus whatever the clock moved on meanwhile).
  const u64 now = OvGetTickCount64() * 1000;
  w->start = now - 1;
  const u32 first = OvStopwatchLap(w);
  EXPECT_GE(first, 1u);
  EXPECT_LE(first, 2u);
  w->lastLap = 0;
  w->start = now - 1001;
  const u32 second = OvStopwatchLap(w);
  EXPECT_GE(second, 2u);
  EXPECT_LE(second, 3u);
  OvStopwatchFree(&w);
  EXPECT_EQ(w, nullptr);
}

TEST(OvStopwatch, RefusesBadStopwatchesAndBackwardClocks) {
  EXPECT_EQ(OvStopwatchLap(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(OvStopwatchStop(nullptr, nullptr), -1);
  Stopwatch* none = nullptr;
  EXPECT_EQ(OvStopwatchStop(&none, nullptr), -1);
  OvStopwatchFree(nullptr);
  OvStopwatchFree(&none);

  Stopwatch fake{0x12345678, 0, 0};
  Stopwatch* pFake = &fake;
  EXPECT_EQ(OvStopwatchLap(pFake), 0xFFFFFFFFu);
  EXPECT_EQ(OvStopwatchStop(&pFake, nullptr), -1);
  EXPECT_EQ(pFake, &fake);
  OvStopwatchFree(&pFake);  // not ours to free; only the pointer is cleared
  EXPECT_EQ(pFake, nullptr);

  Stopwatch* w = OvStopwatchStart();
  ASSERT_NE(w, nullptr);
  const u64 start = w->start;
  w->start = UINT64_MAX / 2;  // a clock reading below the start
  EXPECT_EQ(OvStopwatchLap(w), 0xFFFFFFFFu);
  EXPECT_EQ(w->lastLap, 0u);
  u32 micro = 77;
  EXPECT_EQ(OvStopwatchStop(&w, &micro), -1);
  ASSERT_NE(w, nullptr);  // still allocated
  EXPECT_EQ(micro, 77u);
  w->start = start;
  w->lastLap = UINT64_MAX / 2;  // below the last lap
  EXPECT_EQ(OvStopwatchLap(w), 0xFFFFFFFFu);
  EXPECT_EQ(OvStopwatchStop(&w, nullptr), -1);
  OvStopwatchFree(&w);
  EXPECT_EQ(w, nullptr);
}

}  // namespace
