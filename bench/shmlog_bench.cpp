// The log ring's push beside the copy it cannot avoid (5120 bytes into the
// shared mapping), alone and with 1, 4 and 15 writers and a draining reader.
// The rings are anonymous shared mappings: a benchmark must not write into
// the machine's real "/OvShmLog-4b1a".
#include <benchmark/benchmark.h>
#include <sched.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/runtime/log/ring_fixture.h"

namespace {

void SetRecordRate(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(LogRecord)));
}

// The physical limit: one record copied into the next slot of the mapping.
void BM_SlotMemcpy(benchmark::State& state) {
  ovtest::AnonRing ring(OV_SHMLOG_CAPACITY);
  LogRecord rec;
  ovtest::FillTagged(&rec, 1, 1);
  u8* slots = ring.base() + OV_SHMLOG_HEADER_SIZE;
  u32 i = 0;
  for (auto _ : state) {
    memcpy(slots + static_cast<u64>(i++ & (OV_SHMLOG_CAPACITY - 1)) * sizeof(LogRecord), &rec,
           sizeof(rec));
    benchmark::ClobberMemory();
  }
  SetRecordRate(state);
}
BENCHMARK(BM_SlotMemcpy);

// One writer, nobody else: claim, copy, commit. A full ring is emptied
// outside the timing.
void BM_PushUncontended(benchmark::State& state) {
  ovtest::AnonRing ring(OV_SHMLOG_CAPACITY);
  LogRecord rec;
  ovtest::FillTagged(&rec, 1, 1);
  for (auto _ : state) {
    if (ring.queue.Push(&rec) != 0) {
      state.PauseTiming();
      ring.queue.Discard(OV_SHMLOG_CAPACITY);
      state.ResumeTiming();
      ring.queue.Push(&rec);
    }
  }
  SetRecordRate(state);
}
BENCHMARK(BM_PushUncontended);

// Writers push while one reader thread drains 64 records at a time; a
// writer that finds the ring full yields until there is room.
struct Shared {
  ovtest::AnonRing* ring = nullptr;
  std::thread reader;
  std::atomic<bool> stop{false};
};
Shared g_shared;

void BM_PushWithDrainingReader(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_shared.ring = new ovtest::AnonRing(OV_SHMLOG_CAPACITY);
    g_shared.stop = false;
    g_shared.reader = std::thread([] {
      std::vector<LogRecord> buf(64);
      while (!g_shared.stop.load(std::memory_order_relaxed)) {
        u32 n = static_cast<u32>(buf.size());
        if (g_shared.ring->queue.Pop(buf.data(), &n) != 0) sched_yield();
      }
    });
  }
  LogRecord rec;
  ovtest::FillTagged(&rec, static_cast<u32>(state.thread_index()), 1);
  for (auto _ : state) {
    while (g_shared.ring->queue.Push(&rec) == -1) sched_yield();
  }
  SetRecordRate(state);
  if (state.thread_index() == 0) {
    g_shared.stop = true;
    g_shared.reader.join();
    delete g_shared.ring;
    g_shared.ring = nullptr;
  }
}
BENCHMARK(BM_PushWithDrainingReader)->Threads(1)->Threads(4)->Threads(15)->UseRealTime();

}  // namespace
