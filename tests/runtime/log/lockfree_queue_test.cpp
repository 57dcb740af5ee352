// The lock-free ring on anonymous shared mappings: layout, indices, wrap,
// discard, reader counting, the dead-writer rule and writers in other
// processes.
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "runtime/log/ring_fixture.h"
#include "support/test_support.h"

namespace {

using ovtest::AnonRing;
using ovtest::FillTagged;
using ovtest::ReadTagged;

// Pushes records 0..n-1 of one writer.
void PushTagged(CLockfreeArrayQueue& q, u32 writer, u32 first, u32 n) {
  LogRecord rec;
  for (u32 i = first; i < first + n; ++i) {
    FillTagged(&rec, writer, i);
    ASSERT_EQ(q.Push(&rec), 0) << "record " << i;
  }
}

// Pops exactly n records and checks they are writer's first..first+n-1.
void ExpectPopSequence(CLockfreeArrayQueue& q, u32 writer, u32 first, u32 n) {
  std::vector<LogRecord> buf(n);
  u32 got = n;
  ASSERT_EQ(q.Pop(buf.data(), &got), 0);
  ASSERT_EQ(got, n);
  for (u32 i = 0; i < n; ++i) {
    u32 w = 0, s = 0;
    ASSERT_TRUE(ReadTagged(&buf[i], &w, &s)) << "torn record " << i;
    EXPECT_EQ(w, writer);
    EXPECT_EQ(s, first + i);
  }
}

TEST(LockfreeQueueSize, SixtyFourBitArithmetic) {
  EXPECT_EQ(CLockfreeArrayQueue::RequiredSize(0), 0u);
  EXPECT_EQ(CLockfreeArrayQueue::RequiredSize(1), 5185u);
  EXPECT_EQ(CLockfreeArrayQueue::RequiredSize(32768), 167772225u);
  // 2^20 slots would wrap a 32-bit product.
  EXPECT_EQ(CLockfreeArrayQueue::RequiredSize(1u << 20), (1ull << 20) * 5120 + 65);
  EXPECT_EQ(CLockfreeArrayQueue::RequiredSize(0x80000000u), 0x80000000ull * 5120 + 65);
}

TEST(LockfreeQueueAttach, RefusesBadArguments) {
  AnonRing ring(16, false);
  ASSERT_NE(ring.base(), nullptr);
  CLockfreeArrayQueue q;
  EXPECT_FALSE(q.Attach(nullptr, ring.size(), 16, false));
  EXPECT_FALSE(q.Attach(ring.base(), ring.size(), 0, false));
  EXPECT_FALSE(q.Attach(ring.base(), ring.size(), 12, false));  // not a power of two
  EXPECT_FALSE(q.Attach(ring.base(), ring.size() - 1, 16, false));
  EXPECT_FALSE(q.Attach(ring.base(), ring.size(), 32, false));  // needs more than mapped
  EXPECT_FALSE(q.IsValid());
  // An existing ring must carry the capacity asked for.
  EXPECT_FALSE(q.Attach(ring.base(), ring.size(), 16, true));
  ASSERT_TRUE(q.Attach(ring.base(), ring.size(), 16, false));
  EXPECT_FALSE(q.Attach(ring.base(), ring.size(), 16, false));  // already attached
  CLockfreeArrayQueue joined;
  EXPECT_FALSE(joined.Attach(ring.base(), ring.size(), 8, true));
  EXPECT_TRUE(joined.Attach(ring.base(), ring.size(), 16, true));
}

TEST(LockfreeQueueAttach, NewRingIsZeroedBesideItsCapacity) {
  AnonRing ring(8, false);
  memset(ring.base(), 0xA5, ring.size());
  CLockfreeArrayQueue q;
  ASSERT_TRUE(q.Attach(ring.base(), ring.size(), 8, false));
  EXPECT_EQ(ring.header()->u4Capacity, 8u);
  for (u64 i = 4; i < ring.size(); ++i) ASSERT_EQ(ring.base()[i], 0) << "byte " << i;
  // Joining keeps what is there.
  ring.header()->u4Reserve = 3;
  ring.header()->u4Commit = 3;
  CLockfreeArrayQueue joined;
  ASSERT_TRUE(joined.Attach(ring.base(), ring.size(), 8, true));
  EXPECT_EQ(joined.GetCount(), 3u);
}

TEST(LockfreeQueueAttach, DetachedQueueDoesNothing) {
  CLockfreeArrayQueue q;
  LogRecord rec;
  FillTagged(&rec, 1, 1);
  u32 n = 1;
  EXPECT_EQ(q.Push(&rec), 1);
  EXPECT_EQ(q.Pop(&rec, &n), 1);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(q.Discard(1));
  EXPECT_FALSE(q.Beat());
  EXPECT_FALSE(q.AddReader());
  EXPECT_FALSE(q.RemoveReader());
  EXPECT_FALSE(q.ResetReaders());
  EXPECT_EQ(q.GetCount(), 0u);

  // A capacity word rewritten by another process detaches the view.
  AnonRing ring(8);
  ASSERT_TRUE(ring.queue.IsValid());
  ring.header()->u4Capacity = 1u << 30;
  EXPECT_FALSE(ring.queue.IsValid());
  EXPECT_EQ(ring.queue.Push(&rec), 1);
  ring.header()->u4Capacity = 8;
  EXPECT_TRUE(ring.queue.IsValid());
}

TEST(LockfreeQueuePushPop, FillsToCapacityMinusOne) {
  AnonRing ring(16);
  CLockfreeArrayQueue& q = ring.queue;
  PushTagged(q, 7, 0, 15);
  EXPECT_EQ(q.GetCount(), 15u);
  LogRecord rec;
  FillTagged(&rec, 7, 99);
  EXPECT_EQ(q.Push(&rec), -1);
  EXPECT_EQ(q.GetCount(), 15u);
  ExpectPopSequence(q, 7, 0, 15);
  EXPECT_EQ(q.GetCount(), 0u);
}

TEST(LockfreeQueuePushPop, SlotsLieWhereTheLayoutSays) {
  AnonRing ring(8);
  PushTagged(ring.queue, 3, 0, 5);
  for (u32 i = 0; i < 5; ++i) {
    u32 w = 0, s = 0;
    const auto* slot = reinterpret_cast<const LogRecord*>(ring.base() + 64 + i * 5120);
    ASSERT_TRUE(ReadTagged(slot, &w, &s));
    EXPECT_EQ(s, i);
  }
  EXPECT_EQ(ring.header()->u4Reserve, 5u);
  EXPECT_EQ(ring.header()->u4Commit, 5u);
  EXPECT_EQ(ring.header()->u4Read, 0u);
}

TEST(LockfreeQueuePushPop, PopTakesWhatIsThere) {
  AnonRing ring(16);
  CLockfreeArrayQueue& q = ring.queue;
  std::vector<LogRecord> buf(10);
  u32 n = 10;
  EXPECT_EQ(q.Pop(buf.data(), &n), -1);
  EXPECT_EQ(n, 0u);
  PushTagged(q, 1, 0, 3);
  n = 10;
  EXPECT_EQ(q.Pop(buf.data(), &n), 0);
  EXPECT_EQ(n, 3u);
  // Zero wanted or no buffer: refused, nothing taken.
  PushTagged(q, 1, 3, 1);
  n = 0;
  EXPECT_EQ(q.Pop(buf.data(), &n), 1);
  n = 5;
  EXPECT_EQ(q.Pop(nullptr, &n), 1);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(q.Pop(buf.data(), nullptr), 1);
  EXPECT_EQ(q.GetCount(), 1u);
}

TEST(LockfreeQueuePushPop, IndicesWrapPastTwoToThe32) {
  AnonRing ring(8);
  CLockfreeArrayQueue& q = ring.queue;
  const u32 start = 0xFFFFFFFAu;  // slot 2
  ring.header()->u4Reserve = start;
  ring.header()->u4Read = start;
  ring.header()->u4Commit = start;
  u32 seq = 0;
  for (int round = 0; round < 6; ++round) {
    PushTagged(q, 9, seq, 7);
    EXPECT_EQ(q.GetCount(), 7u);
    LogRecord rec;
    EXPECT_EQ(q.Push(&rec), -1);
    ExpectPopSequence(q, 9, seq, 7);
    seq += 7;
  }
  EXPECT_EQ(ring.header()->u4Read, start + 42);  // wrapped
  EXPECT_EQ(q.SlotIndex(ring.header()->u4Read), (start + 42) & 7);
  // The record at index 0xFFFFFFFF sits in slot 7, the next one in slot 0.
  ring.header()->u4Reserve = ring.header()->u4Read = ring.header()->u4Commit = 0xFFFFFFFFu;
  PushTagged(q, 4, 0, 2);
  u32 w = 0, s = 0;
  ASSERT_TRUE(ReadTagged(reinterpret_cast<LogRecord*>(ring.base() + 64 + 7 * 5120), &w, &s));
  EXPECT_EQ(s, 0u);
  ASSERT_TRUE(ReadTagged(reinterpret_cast<LogRecord*>(ring.base() + 64), &w, &s));
  EXPECT_EQ(s, 1u);
  ExpectPopSequence(q, 4, 0, 2);
}

TEST(LockfreeQueuePushPop, CorruptIndicesStayInsideTheMapping) {
  AnonRing ring(8);
  CLockfreeArrayQueue& q = ring.queue;
  const u32 cases[][3] = {  // reserve, read, commit
      {0x12345678u, 0x00000001u, 0xFFFFFFF0u},
      {5, 6, 0x80000000u},
      {0, 0, 7},
      {3, 0xFFFFFFFFu, 3},
  };
  for (const auto& c : cases) {
    ring.header()->u4Reserve = c[0];
    ring.header()->u4Read = c[1];
    ring.header()->u4Commit = c[2];
    std::vector<LogRecord> buf(64);
    u32 n = 64;
    const i32 rc = q.Pop(buf.data(), &n);
    EXPECT_LE(n, 7u);  // never more than the ring holds
    EXPECT_EQ(rc == 0, n > 0);
    q.Discard(100);
    LogRecord rec;
    FillTagged(&rec, 1, 1);
    const i32 pushed = q.Push(&rec);  // may take the dead-writer path
    EXPECT_TRUE(pushed == 0 || pushed == -1);
  }
}

TEST(LockfreeQueueDiscard, DropsOldestCompleteRecords) {
  AnonRing ring(16);
  CLockfreeArrayQueue& q = ring.queue;
  EXPECT_TRUE(q.Discard(4));  // empty: nothing to drop
  EXPECT_EQ(ring.header()->u4Read, 0u);
  PushTagged(q, 2, 0, 10);
  EXPECT_TRUE(q.Discard(0));
  EXPECT_EQ(q.GetCount(), 10u);
  EXPECT_TRUE(q.Discard(4));
  EXPECT_EQ(q.GetCount(), 6u);
  // More than there is drops what is complete and no further.
  ring.header()->u4Reserve += 1;  // a slot claimed, not committed
  EXPECT_TRUE(q.Discard(1000));
  EXPECT_EQ(ring.header()->u4Read, 10u);
  EXPECT_EQ(q.GetCount(), 1u);
}

TEST(LockfreeQueueReaders, CountAndHeartbeat) {
  AnonRing ring(8);
  CLockfreeArrayQueue& q = ring.queue;
  EXPECT_FALSE(q.RemoveReader());
  EXPECT_TRUE(q.AddReader());
  EXPECT_TRUE(q.AddReader());
  EXPECT_EQ(q.GetReaderCount(), 2u);
  EXPECT_TRUE(q.RemoveReader());
  EXPECT_EQ(q.GetReaderCount(), 1u);
  EXPECT_TRUE(q.ResetReaders());
  EXPECT_EQ(q.GetReaderCount(), 0u);
  ring.header()->u4ReaderCount = 0xFFFFFFFFu;
  EXPECT_FALSE(q.AddReader());
  EXPECT_EQ(q.GetReaderCount(), 0xFFFFFFFFu);

  ring.header()->u4Heartbeat = 0xFFFFFFFFu;
  EXPECT_TRUE(q.Beat());
  EXPECT_EQ(q.GetHeartbeat(), 0u);
  EXPECT_TRUE(q.Beat());
  EXPECT_EQ(q.GetHeartbeat(), 1u);
}

// A writer that claimed a slot and died leaves commit one behind reserve;
// the next writer commits past it after its checks and about 100 ms.
TEST(LockfreeQueueDeadWriter, NextWriterCommitsPastTheDeadSlot) {
  AnonRing ring(8);
  CLockfreeArrayQueue& q = ring.queue;
  PushTagged(q, 1, 0, 2);
  ring.header()->u4Reserve = 3;  // slot 2 claimed, never committed
  LogRecord rec;
  FillTagged(&rec, 1, 3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(q.Push(&rec), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  // No upper bound: the 1000 checks are yields, and on a loaded machine
  // each one can hand the CPU away for a whole time slice. The queue counts
  // whole milliseconds of the tick, so 100 of them may be a little less.
  EXPECT_GE(waited, std::chrono::milliseconds(99));
  EXPECT_EQ(ring.header()->u4Commit, 4u);
  EXPECT_EQ(ring.header()->u4Reserve, 4u);
  std::vector<LogRecord> buf(8);
  u32 n = 8;
  ASSERT_EQ(q.Pop(buf.data(), &n), 0);
  ASSERT_EQ(n, 4u);  // the dead slot is delivered as it was left
  u32 w = 0, s = 0;
  ASSERT_TRUE(ReadTagged(&buf[3], &w, &s));
  EXPECT_EQ(s, 3u);
}

// A live writer stalled between claim and commit (preempted on a busy
// machine) for far longer than the 1000 quick checks is still waited for.
TEST(LockfreeQueueDeadWriter, StalledLiveWriterIsWaitedFor) {
  AnonRing ring(8);
  CLockfreeArrayQueue& q = ring.queue;
  LockfreeQueueHeader* h = ring.header();
  h->u4Reserve = 1;  // slot 0 claimed by a writer that is slow, not dead
  std::atomic<bool> pushed{false};
  std::thread next([&] {
    LogRecord rec;
    FillTagged(&rec, 2, 0);
    EXPECT_EQ(q.Push(&rec), 0);
    pushed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(pushed.load());
  FillTagged(reinterpret_cast<LogRecord*>(ring.base() + 64), 1, 0);
  u32 expected = 0;
  EXPECT_TRUE(__atomic_compare_exchange_n(&h->u4Commit, &expected, 1, false, __ATOMIC_SEQ_CST,
                                          __ATOMIC_SEQ_CST));
  next.join();
  std::vector<LogRecord> buf(2);
  u32 n = 2, w = 0, s = 0;
  ASSERT_EQ(q.Pop(buf.data(), &n), 0);
  ASSERT_EQ(n, 2u);
  ASSERT_TRUE(ReadTagged(&buf[0], &w, &s));
  EXPECT_EQ(w, 1u);
  ASSERT_TRUE(ReadTagged(&buf[1], &w, &s));
  EXPECT_EQ(w, 2u);
}

// Writers that follow one another on the slot in flight are alive: a waiting
// writer must not take them for dead however long it waits in total, or it
// would publish a slot still being copied.
TEST(LockfreeQueueDeadWriter, LiveWritersInTurnAreNotOvertaken) {
  // On one CPU the waiter's yields would hand the CPU to the holder and it
  // would hardly check at all; give each its own.
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  }
  if (cpus.size() < 2) GTEST_SKIP() << "needs two CPUs";
  auto pin = [](int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
  };
  ASSERT_TRUE(pin(cpus[0]));
  AnonRing ring(1024);
  CLockfreeArrayQueue& q = ring.queue;
  LockfreeQueueHeader* h = ring.header();
  auto cas = [](u32* word, u32 from, u32 to) {
    return __atomic_compare_exchange_n(word, &from, to, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  };
  auto claim = [&] {
    for (;;) {
      const u32 r = __atomic_load_n(&h->u4Reserve, __ATOMIC_SEQ_CST);
      if (__atomic_load_n(&h->u4Commit, __ATOMIC_SEQ_CST) == r && cas(&h->u4Reserve, r, r + 1)) {
        return r;
      }
      sched_yield();
    }
  };
  // The waiter counts from the moment the commit index reaches a slot, so
  // each hold is timed from just before the commit that started it: the
  // time measured is never shorter than the stall the waiter saw.
  using Clock = std::chrono::steady_clock;
  auto heldSince = Clock::now();
  u32 r = claim();
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    EXPECT_TRUE(pin(cpus[1]));
    LogRecord rec;
    FillTagged(&rec, 2, 0);
    started = true;
    EXPECT_EQ(q.Push(&rec), 0);
  });
  while (!started) sched_yield();
  int overtaken = 0, stalled = 0;
  for (int i = 0; i < 200; ++i) {
    // Each simulated writer holds its slot either well under the time of
    // 1000 checks or past it, and the next one claims before it commits, so
    // the waiter never sees the ring idle. Together the holds last far
    // longer than the dead-writer time: a waiter that kept counting across
    // commits would take a live writer for dead.
    const auto hold = std::chrono::microseconds(i % 2 == 0 ? 50 : 3000);
    const auto start = Clock::now();
    while (Clock::now() - start < hold) {
    }
    const bool last = i == 199;
    const auto committing = Clock::now();
    const bool ok = (last || cas(&h->u4Reserve, r + 1, r + 2)) && cas(&h->u4Commit, r, r + 1);
    if (!ok) {
      // Descheduled past the dead-writer time, this writer may rightly be
      // taken for dead; sooner it must not.
      if (Clock::now() - heldSince < ovtest::kDeadWriterTime) {
        ++overtaken;
      } else {
        ++stalled;
      }
    }
    heldSince = committing;
    if (!ok && !last) {
      heldSince = Clock::now();
      r = claim();
    } else {
      ++r;
    }
  }
  waiter.join();
  sched_setaffinity(0, sizeof(allowed), &allowed);
  EXPECT_EQ(overtaken, 0) << "besides " << stalled << " after a stall past the dead-writer time";
  EXPECT_EQ(q.GetCount(), 201u);
}

// Writer processes (two threads each) push through a small ring while this
// process drains it: every record arrives once, whole and in order, unless a
// writer was descheduled with its slot claimed past the dead-writer time.
TEST(LockfreeQueueProcesses, EveryRecordOnceInPerWriterOrder) {
  constexpr u32 kProcs = 4, kThreads = 2, kPerWriter = 5000;
  AnonRing ring(64);
  CLockfreeArrayQueue& q = ring.queue;
  // Shared with the writers: their pushes that may have been overtaken.
  void* shared = mmap(nullptr, sizeof(std::atomic<u32>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* overtakable = new (shared) std::atomic<u32>(0);
  std::vector<pid_t> kids;
  for (u32 p = 0; p < kProcs; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::thread threads[kThreads];
      for (u32 t = 0; t < kThreads; ++t) {
        threads[t] = std::thread([&q, overtakable, p, t] {
          LogRecord rec;
          for (u32 i = 0; i < kPerWriter; ++i) {
            FillTagged(&rec, p * kThreads + t, i);
            if (ovtest::PushMayBeOvertaken(q, &rec)) ++*overtakable;
          }
        });
      }
      for (auto& t : threads) t.join();
      _exit(0);
    }
    kids.push_back(pid);
  }
  ovtest::Tally tally(kProcs * kThreads);
  std::vector<LogRecord> buf(32);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (tally.total < kProcs * kThreads * kPerWriter &&
         std::chrono::steady_clock::now() < deadline) {
    u32 n = static_cast<u32>(buf.size());
    if (q.Pop(buf.data(), &n) == 0) {
      tally.Take(buf.data(), n);
    } else {
      sched_yield();
    }
  }
  for (pid_t pid : kids) {
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  std::string why;
  EXPECT_TRUE(tally.Complete(kPerWriter, &why, overtakable->load())) << why;
  EXPECT_EQ(q.GetCount(), 0u);
  munmap(shared, sizeof(std::atomic<u32>));
}

}  // namespace
