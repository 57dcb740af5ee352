// Writer threads and a draining reader in one process, on the queue and on
// the sink: every record once, whole and in per-thread order.
// ov-test: tsan
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/log/ring_fixture.h"
#include "support/test_support.h"

namespace {

using ovtest::FillTagged;
using ovtest::Tally;

TEST(ShmLogThreads, QueueWritersAndReader) {
  constexpr u32 kWriters = 6, kPerWriter = 3000;
  ovtest::AnonRing ring(128);
  CLockfreeArrayQueue& q = ring.queue;
  std::atomic<u32> overtakable{0};
  std::vector<std::thread> writers;
  for (u32 w = 0; w < kWriters; ++w) {
    writers.emplace_back([&q, &overtakable, w] {
      LogRecord rec;
      for (u32 i = 0; i < kPerWriter; ++i) {
        FillTagged(&rec, w, i);
        if (ovtest::PushMayBeOvertaken(q, &rec)) ++overtakable;
      }
    });
  }
  Tally tally(kWriters);
  std::vector<LogRecord> buf(16);
  while (tally.total < kWriters * kPerWriter) {
    u32 n = static_cast<u32>(buf.size());
    if (q.Pop(buf.data(), &n) == 0) {
      tally.Take(buf.data(), n);
    } else {
      sched_yield();
    }
  }
  for (auto& t : writers) t.join();
  std::string why;
  EXPECT_TRUE(tally.Complete(kPerWriter, &why, overtakable.load())) << why;
}

// Through the sink, with the reader in its own thread: writers that find the
// ring full wait for the beating reader instead of dropping. A reader that
// went silent past the writers' patience (descheduled on a busy machine) is
// rightly taken for dead; then old records may be dropped, but what arrives
// is still whole and in per-writer order.
TEST(ShmLogThreads, SinkWritersAndReader) {
  OV_REQUIRE_ISOLATION();
  shm_unlink(OV_SHMLOG_NAME);
  constexpr u32 kWriters = 4, kPerWriter = 20000;
  // Writers drop after 101 checks of a frozen heartbeat, 1 ms sleeps apart.
  constexpr auto kSilentReaderTime = std::chrono::milliseconds(100);
  using Clock = std::chrono::steady_clock;
  COvShmLogger writer;
  COvShmLogger reader;
  ASSERT_TRUE(writer.Open(0));
  ASSERT_TRUE(reader.Open(1));
  Tally tally(kWriters);
  std::atomic<u32> writing{kWriters};
  std::atomic<u32> overtakable{0};
  // From before one beat to after the next: never shorter than the gap.
  Clock::duration silence{};
  auto before = Clock::now();
  std::thread drain([&] {
    std::vector<LogRecord> buf(64);
    for (;;) {
      const bool done = writing.load() == 0;
      const auto start = Clock::now();
      const u32 n = reader.Read(buf.data(), static_cast<u32>(buf.size()));
      const auto end = Clock::now();
      silence = std::max(silence, end - before);
      before = start;
      tally.Take(buf.data(), n);
      if (n == 0) {
        if (done) break;
        sched_yield();
      }
    }
  });
  std::vector<std::thread> writers;
  for (u32 w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      LogRecord rec;
      for (u32 i = 0; i < kPerWriter; ++i) {
        FillTagged(&rec, w, i);
        const auto start = Clock::now();
        ASSERT_TRUE(writer.Write(&rec));
        if (Clock::now() - start >= ovtest::kDeadWriterTime) ++overtakable;
      }
      --writing;
    });
  }
  for (auto& t : writers) t.join();
  drain.join();
  std::string why;
  if (silence < kSilentReaderTime) {
    EXPECT_TRUE(tally.Complete(kPerWriter, &why, overtakable.load())) << why;
  } else {
    // Drops remove runs of the oldest records: gaps, never tears or records
    // out of order. An overtaken push spoils at most its own slot and the
    // one its late copy lands in.
    tally.Complete(kPerWriter, &why);
    EXPECT_LE(tally.total, kWriters * kPerWriter) << why;
    EXPECT_LE(tally.torn + tally.backwards, 2 * overtakable.load())
        << why << "; reader silent for "
        << std::chrono::duration_cast<std::chrono::milliseconds>(silence).count() << " ms";
  }
  shm_unlink(OV_SHMLOG_NAME);
}

}  // namespace
