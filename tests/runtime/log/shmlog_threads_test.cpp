// Writer threads and a draining reader in one process, on the queue and on
// the sink: every record once, whole and in per-thread order.
// ov-test: tsan
#include <sched.h>
#include <sys/mman.h>

#include <atomic>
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
  std::vector<std::thread> writers;
  for (u32 w = 0; w < kWriters; ++w) {
    writers.emplace_back([&q, w] {
      LogRecord rec;
      for (u32 i = 0; i < kPerWriter; ++i) {
        FillTagged(&rec, w, i);
        while (q.Push(&rec) == -1) sched_yield();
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
  EXPECT_TRUE(tally.Complete(kPerWriter, &why)) << why;
}

// Through the sink, with the reader in its own thread: writers that find the
// ring full wait for the beating reader instead of dropping.
TEST(ShmLogThreads, SinkWritersAndReader) {
  OV_REQUIRE_ISOLATION();
  shm_unlink(OV_SHMLOG_NAME);
  constexpr u32 kWriters = 4, kPerWriter = 20000;
  COvShmLogger writer;
  COvShmLogger reader;
  ASSERT_TRUE(writer.Open(0));
  ASSERT_TRUE(reader.Open(1));
  Tally tally(kWriters);
  std::thread drain([&] {
    std::vector<LogRecord> buf(64);
    while (tally.total < kWriters * kPerWriter) {
      const u32 n = reader.Read(buf.data(), static_cast<u32>(buf.size()));
      if (n == 0) sched_yield();
      tally.Take(buf.data(), n);
    }
  });
  std::vector<std::thread> writers;
  for (u32 w = 0; w < kWriters; ++w) {
    writers.emplace_back([&writer, w] {
      LogRecord rec;
      for (u32 i = 0; i < kPerWriter; ++i) {
        FillTagged(&rec, w, i);
        ASSERT_TRUE(writer.Write(&rec));
      }
    });
  }
  for (auto& t : writers) t.join();
  drain.join();
  std::string why;
  EXPECT_TRUE(tally.Complete(kPerWriter, &why)) << why;
  shm_unlink(OV_SHMLOG_NAME);
}

}  // namespace
