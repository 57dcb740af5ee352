// ov-test: tsan
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(OvAtomic, ResultsAndWrapAround) {
  u32 w = 5;
  EXPECT_EQ(OvAtomicCas(&w, 4, 9), 0u);
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(OvAtomicCas(&w, 5, 9), 1u);
  EXPECT_EQ(w, 9u);
  EXPECT_EQ(OvAtomicCasValue(&w, 1, 2), 9u);  // differs: unchanged
  EXPECT_EQ(w, 9u);
  EXPECT_EQ(OvAtomicCasValue(&w, 9, 2), 9u);
  EXPECT_EQ(w, 2u);

  w = 0xFFFFFFFE;
  EXPECT_EQ(OvAtomicAdd(&w, 3), 0xFFFFFFFEu);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(OvAtomicSub(&w, 2), 1u);
  EXPECT_EQ(w, 0xFFFFFFFFu);
  OvAtomicStore(&w, 77);
  EXPECT_EQ(OvAtomicLoad(&w), 77u);
}

TEST(OvAtomic, NullWordGivesZero) {
  EXPECT_EQ(OvAtomicCas(nullptr, 0, 1), 0u);
  EXPECT_EQ(OvAtomicCasValue(nullptr, 0, 1), 0u);
  EXPECT_EQ(OvAtomicAdd(nullptr, 1), 0u);
  EXPECT_EQ(OvAtomicSub(nullptr, 1), 0u);
  EXPECT_EQ(OvAtomicLoad(nullptr), 0u);
  OvAtomicStore(nullptr, 1);
  EXPECT_EQ(OvSpinLock(nullptr), 0u);
  EXPECT_EQ(OvSpinUnlock(nullptr), 0u);
}

TEST(OvSpinLock, UnlockOfFreeOrForeignWord) {
  u32 w = 0;
  EXPECT_EQ(OvSpinUnlock(&w), 0u);
  EXPECT_EQ(w, 0u);
  w = 7;  // not a lock state: left alone
  EXPECT_EQ(OvSpinUnlock(&w), 0u);
  EXPECT_EQ(w, 7u);
  w = 0;
  EXPECT_EQ(OvSpinLock(&w), 1u);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(OvSpinUnlock(&w), 1u);
  EXPECT_EQ(w, 0u);
}

TEST(OvSpinLock, WaitsUntilAnotherThreadReleases) {
  u32 w = 1;
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    OvSleep(50);
    released = true;
    EXPECT_EQ(OvSpinUnlock(&w), 1u);
  });
  const u64 start = OvGetTickCount64();
  EXPECT_EQ(OvSpinLock(&w), 1u);
  EXPECT_TRUE(released.load());
  EXPECT_GE(OvGetTickCount64() - start, 40u);
  releaser.join();
  EXPECT_EQ(OvSpinUnlock(&w), 1u);
}

TEST(OvAtomic, ExactCountsAcrossThreads) {
  u32 counter = 0, down = 1000000, lock = 0;
  u64 guarded = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        OvAtomicAdd(&counter, 1);
        OvAtomicSub(&down, 1);
      }
      for (int i = 0; i < 100; ++i) {
        OvSpinLock(&lock);
        ++guarded;
        OvSpinUnlock(&lock);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000u);
  EXPECT_EQ(down, 1000000u - 80000u);
  EXPECT_EQ(guarded, 800u);
}

// The ring and the registry keep their words in mappings shared between
// processes; the operations must be exact there too.
TEST(OvAtomic, ExactCountsAcrossForkedProcesses) {
  struct Shared {
    u32 counter;
    u32 lock;
    u32 guarded;  // changed only under the lock, with plain accesses
    u32 next;
    u8 claims[4000];  // slot v is written only by the process whose CAS took v
  };
  void* map = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                   -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  Shared* s = new (map) Shared{};
  constexpr int kProcs = 4, kAdds = 50000, kLocked = 200;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kAdds; ++i) OvAtomicAdd(&s->counter, 1);
      for (int i = 0; i < kLocked; ++i) {
        OvSpinLock(&s->lock);
        const u32 v = s->guarded;
        s->guarded = v + 1;
        OvSpinUnlock(&s->lock);
      }
      for (u32 v = OvAtomicLoad(&s->next); v < sizeof(s->claims);) {
        const u32 seen = OvAtomicCasValue(&s->next, v, v + 1);
        if (seen == v) ++s->claims[v];
        v = seen == v ? v + 1 : seen;
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(OvAtomicLoad(&s->counter), static_cast<u32>(kProcs * kAdds));
  EXPECT_EQ(OvAtomicLoad(&s->guarded), static_cast<u32>(kProcs * kLocked));
  EXPECT_EQ(OvAtomicLoad(&s->lock), 0u);
  for (u32 v = 0; v < sizeof(s->claims); ++v) ASSERT_EQ(s->claims[v], 1) << "value " << v;
  munmap(map, sizeof(Shared));
}

}  // namespace
