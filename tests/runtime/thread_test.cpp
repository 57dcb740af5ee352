// ov-test: tsan
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <pthread.h>
#include <thread>

#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

i64 MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Argument record of the bodies below; the handle slot is filled by
// OvThreadBegin before the body runs.
struct Worker {
  ThreadHandle* handle = nullptr;
  std::atomic<u32> setStateRc{0xFFFFFFFF};
  std::atomic<u32> loops{0};
  std::atomic<u32> sawStop{0};
  std::atomic<u32> release{0};
};

void* ReturnAtOnce(void*) { return nullptr; }

void* Cooperative(void* pv) {
  Worker* w = static_cast<Worker*>(pv);
  w->setStateRc = OvThreadSetState(w->handle, OV_THREAD_RUNNING);
  while (OvThreadShouldStop(w->handle) == 0) {
    ++w->loops;
    OvSleep(10);
  }
  w->sawStop = 1;
  return nullptr;
}

// Sleeps in a loop and never asks whether to stop.
void* Stubborn(void* pv) {
  Worker* w = static_cast<Worker*>(pv);
  for (;;) {
    ++w->loops;
    OvSleep(10);
  }
  return nullptr;
}

void* WaitForRelease(void* pv) {
  Worker* w = static_cast<Worker*>(pv);
  while (w->release.load() == 0) OvSleep(1);
  return reinterpret_cast<void*>(uintptr_t{0x1234567890ABCDEF});
}

TEST(OvSysThread, JoinHandsBackLow32BitsOfResult) {
  Worker w;
  w.release = 1;
  const u64 t = OvSysThreadCreate(WaitForRelease, &w);
  ASSERT_NE(t, 0u);
  u32 code = 0;
  ASSERT_EQ(OvSysThreadJoin(t, &code), 0u);
  EXPECT_EQ(code, 0x90ABCDEFu);
}

TEST(OvSysThread, FailuresAreSystemErrorNumbers) {
  u32 code = 77;
  EXPECT_EQ(OvSysThreadJoin(static_cast<u64>(pthread_self()), &code), static_cast<u32>(EDEADLK));
  EXPECT_EQ(code, 77u);
  errno = 0;
  EXPECT_EQ(OvSysThreadCreate(nullptr, nullptr), 0u);
  EXPECT_EQ(OvSysGetErrno(), static_cast<u32>(EINVAL));
  EXPECT_EQ(OvSysThreadIsAlive(0), 0u);
  EXPECT_EQ(OvSysThreadJoin(0, nullptr), static_cast<u32>(ESRCH));
  EXPECT_EQ(OvSysThreadCancel(0), static_cast<u32>(ESRCH));
  EXPECT_EQ(OvSysThreadIsAlive(static_cast<u64>(pthread_self())), 1u);
}

TEST(OvThread, RefusesMissingHandlesAndBadStates) {
  ThreadHandle* out = reinterpret_cast<ThreadHandle*>(0x1);
  EXPECT_EQ(OvThreadBegin(nullptr, nullptr, &out), OV_E_INVALID_PARAM);
  EXPECT_EQ(out, reinterpret_cast<ThreadHandle*>(0x1));
  EXPECT_EQ(OvThreadBegin(ReturnAtOnce, nullptr, nullptr), OV_E_INVALID_PARAM);

  ThreadHandle none{};  // a handle without thread
  for (ThreadHandle* h : {static_cast<ThreadHandle*>(nullptr), &none}) {
    EXPECT_EQ(OvThreadGetState(h), 0u);
    EXPECT_EQ(OvThreadSetState(h, 1), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvThreadWait(h, 0), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvThreadWait(h, 0xFFFFFFFF), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvThreadEnd(h), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvThreadFree(h), OV_E_INVALID_PARAM);
  }
  EXPECT_EQ(OvThreadShouldStop(nullptr), 0u);

  Worker w;
  ASSERT_EQ(OvThreadBegin(WaitForRelease, &w, &w.handle), OV_OK);
  EXPECT_EQ(OvThreadGetState(w.handle), OV_THREAD_STARTED);
  for (i32 bad : {0, 4, -1}) EXPECT_EQ(OvThreadSetState(w.handle, bad), OV_E_INVALID_PARAM) << bad;
  EXPECT_EQ(OvThreadGetState(w.handle), OV_THREAD_STARTED);
  EXPECT_EQ(OvThreadSetState(w.handle, 2), OV_OK);
  EXPECT_EQ(OvThreadShouldStop(w.handle), 1u);
  w.release = 1;
  EXPECT_EQ(OvThreadEnd(w.handle), OV_OK);
}

// The body reads its own handle from its argument as its first act; the
// handle must already carry the thread id then.
TEST(OvThread, BodySeesItsHandleWithIdAtOnce) {
  constexpr int kThreads = 32;
  Worker workers[kThreads];
  for (auto& w : workers) ASSERT_EQ(OvThreadBegin(Cooperative, &w, &w.handle), OV_OK);
  for (auto& w : workers) {
    while (w.setStateRc.load() == 0xFFFFFFFF) OvSleep(1);
    EXPECT_EQ(w.setStateRc.load(), OV_OK);
    EXPECT_EQ(OvThreadGetState(w.handle), OV_THREAD_RUNNING);
    EXPECT_EQ(OvThreadSetState(w.handle, OV_THREAD_STOPPING), OV_OK);
  }
  for (auto& w : workers) {
    EXPECT_EQ(OvThreadWait(w.handle, 5000), OV_OK);
    EXPECT_EQ(w.sawStop.load(), 1u);
    EXPECT_EQ(OvThreadEnd(w.handle), OV_OK);
  }
}

TEST(OvThread, EndOfAReturnedBodyIsImmediate) {
  ThreadHandle* h = nullptr;
  ASSERT_EQ(OvThreadBegin(ReturnAtOnce, nullptr, &h), OV_OK);
  ASSERT_NE(h, nullptr);
  // Let the body return; the thread stays unjoined.
  while (OvThreadWait(h, 1000) != OV_OK) {
  }
  EXPECT_EQ(OvThreadGetState(h), OV_THREAD_ENDED);
  const auto start = Clock::now();
  EXPECT_EQ(OvThreadEnd(h), OV_OK);
  EXPECT_LT(MsSince(start), 100);
}

TEST(OvThread, CooperativeBodyEndsAtItsNextCheck) {
  Worker w;
  ASSERT_EQ(OvThreadBegin(Cooperative, &w, &w.handle), OV_OK);
  while (w.loops.load() < 2) OvSleep(1);
  const auto start = Clock::now();
  EXPECT_EQ(OvThreadEnd(w.handle), OV_OK);
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(w.sawStop.load(), 1u);
}

TEST(OvThread, BodyIgnoringStopIsCancelledAfterGracePeriod) {
  Worker w;
  ASSERT_EQ(OvThreadBegin(Stubborn, &w, &w.handle), OV_OK);
  while (w.loops.load() == 0) OvSleep(1);
  const auto start = Clock::now();
  EXPECT_EQ(OvThreadEnd(w.handle), OV_OK);
  const i64 ms = MsSince(start);
  EXPECT_GE(ms, 2800);
  EXPECT_LT(ms, 6000);
  const u32 loops = w.loops.load();
  OvSleep(50);
  EXPECT_EQ(w.loops.load(), loops);  // the thread is gone
}

TEST(OvThread, FiniteWaitTimesOutOnARunningThread) {
  Worker w;
  ASSERT_EQ(OvThreadBegin(WaitForRelease, &w, &w.handle), OV_OK);
  EXPECT_EQ(OvThreadWait(w.handle, 0), OV_E_TIMEOUT);
  const auto start = Clock::now();
  EXPECT_EQ(OvThreadWait(w.handle, 30), OV_E_TIMEOUT);
  EXPECT_GE(MsSince(start), 30);
  EXPECT_EQ(OvThreadGetState(w.handle), OV_THREAD_STARTED);
  w.release = 1;
  // A finished but unjoined thread is seen as ended well before the limit.
  EXPECT_EQ(OvThreadWait(w.handle, 5000), OV_OK);
  EXPECT_EQ(OvThreadGetState(w.handle), OV_THREAD_ENDED);
  EXPECT_EQ(OvThreadWait(w.handle, 0), OV_OK);
  EXPECT_EQ(OvThreadEnd(w.handle), OV_OK);
}

TEST(OvThread, InfiniteWaitThenEndJoinsOnce) {
  for (int i = 0; i < 8; ++i) {
    Worker w;
    ASSERT_EQ(OvThreadBegin(WaitForRelease, &w, &w.handle), OV_OK);
    w.release = 1;
    EXPECT_EQ(OvThreadWait(w.handle, 0xFFFFFFFF), OV_OK);
    EXPECT_EQ(OvThreadGetState(w.handle), OV_THREAD_ENDED);
    // Even with the state moved back, the joined thread is not joined again.
    EXPECT_EQ(OvThreadSetState(w.handle, OV_THREAD_RUNNING), OV_OK);
    EXPECT_EQ(OvThreadWait(w.handle, 0xFFFFFFFF), OV_OK);
    const auto start = Clock::now();
    EXPECT_EQ(OvThreadEnd(w.handle), OV_OK);
    EXPECT_LT(MsSince(start), 100);
  }
}

// Freeing the handle of a running thread leaves the thread free to finish.
TEST(OvThread, FreeWhileRunningLeavesThreadIntact) {
  Worker w;
  ASSERT_EQ(OvThreadBegin(WaitForRelease, &w, &w.handle), OV_OK);
  const u64 thread = w.handle->thread;
  EXPECT_EQ(OvThreadFree(w.handle), OV_OK);
  w.handle = nullptr;
  w.release = 1;
  EXPECT_EQ(OvSysThreadJoin(thread, nullptr), 0u);
}

#if !defined(__SANITIZE_THREAD__)
// Creation refused by the system: in a child that runs as an unprivileged
// user with no room for another task.
TEST(OvThread, CreationFailureClearsHandleAndLogs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ovtest::CaptureLogger log;
    const rlimit none{0, 0};
    if (setgid(65534) != 0 || setuid(65534) != 0 || setrlimit(RLIMIT_NPROC, &none) != 0) _exit(2);
    ThreadHandle* h = reinterpret_cast<ThreadHandle*>(0x1);
    const u32 rc = OvThreadBegin(ReturnAtOnce, nullptr, &h);
    const bool ok = rc == OV_E_SYSTEM && h == nullptr &&
                    log.Contains("OvThreadBegin call CreateThread error(0x0000000b)") &&
                    OvThreadEnd(h) == OV_E_INVALID_PARAM;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
