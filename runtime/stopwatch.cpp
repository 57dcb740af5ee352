// A millisecond stopwatch on the monotonic clock.
#include "ovcommon/runtime/datetime.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/sys.h"

namespace {

constexpr u32 kStopwatchTag = 0x54494D45;  // "EMIT"

u64 NowMicro() { return OvGetTickCount64() * 1000; }

bool IsStopwatch(const Stopwatch* w) { return w != nullptr && w->tag == kStopwatchTag; }

// Microseconds since the last lap or the start; false when the clock reads
// below either.
bool SinceLap(const Stopwatch* w, u64 now, u64* pElapsed) {
  if (now < w->start || now < w->lastLap) return false;
  *pElapsed = now - (w->lastLap != 0 ? w->lastLap : w->start);
  return true;
}

u64 RoundUpMs(u64 micro) { return (micro + 999) / 1000; }

void Release(Stopwatch** ppWatch) {
  OvMemZero(*ppWatch, sizeof(Stopwatch));
  OvBufFreeT(ppWatch);
}

}  // namespace

Stopwatch* OvStopwatchStart() {
  Stopwatch* w = nullptr;
  if (OvBufAllocT(&w, nullptr, sizeof(Stopwatch)) != OV_OK) return nullptr;
  w->tag = kStopwatchTag;
  w->start = NowMicro();
  return w;
}

u32 OvStopwatchLap(Stopwatch* pWatch) {
  if (!IsStopwatch(pWatch)) return 0xFFFFFFFF;
  const u64 now = NowMicro();
  u64 elapsed = 0;
  if (!SinceLap(pWatch, now, &elapsed)) return 0xFFFFFFFF;
  pWatch->lastLap = now;
  return static_cast<u32>(RoundUpMs(elapsed));
}

i32 OvStopwatchStop(Stopwatch** ppWatch, u32* pu4Micro) {
  if (ppWatch == nullptr || !IsStopwatch(*ppWatch)) return -1;
  const u64 now = NowMicro();
  u64 sinceLap = 0;
  if (!SinceLap(*ppWatch, now, &sinceLap)) return -1;
  if (pu4Micro != nullptr) *pu4Micro = static_cast<u32>(sinceLap);
  const i32 ms = static_cast<i32>(RoundUpMs(now - (*ppWatch)->start));
  Release(ppWatch);
  return ms;
}

void OvStopwatchFree(Stopwatch** ppWatch) {
  if (ppWatch == nullptr) return;
  if (IsStopwatch(*ppWatch)) {
    Release(ppWatch);
  }
  *ppWatch = nullptr;
}
