// Named and unnamed mutexes across processes and threads.
// ov-test: tsan
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ipc_test_util.h"
#include "runtime/ipc/fileref.h"

namespace {

using ovtest::Code;
using ovtest::Exists;
using ovtest::HoldsLock;
using ovtest::IpcChild;
using ovtest::MsSince;

// Sets handles of this process, its threads and a helper process against each other and checks who
// gets a mutex, who times out and when its file disappears. Helper answers are compared as text:
// eight hex digits of the return code, followed for mcreate by the created flag, so kOk + " 1" is
// a success that made the object. Call waits for the answer, which orders the steps between
// processes without sleeps. Handles to one name share a file record inside a process, and the
// kernel lock on byte 2 belongs to the whole process, so exclusion between threads has to come
// from the library.
const std::string kOk = "00000000";
const std::string kTimeout = Code(OV_E_TIMEOUT);

TEST(NamedMutex, OnlyTheFirstCreatorReportsCreated) {
  OV_REQUIRE_ISOLATION();
  MutexHandle *a = nullptr, *b = nullptr;
  u32 created = 9;
  ASSERT_EQ(OvMutexCreate("m.created", &created, &a), OV_OK);
  EXPECT_EQ(created, 1u);
  // With flags of 0 the Ex variant joins the same object as the plain call.
  ASSERT_EQ(OvMutexCreateEx(0, "m.created", &created, &b), OV_OK);
  EXPECT_EQ(created, 0u);
  u32 flag = 9;
  // The flag is stored per handle: the first still answers 1 after the second joined with 0.
  EXPECT_EQ(UnixMutexIsCreated(a, &flag), OV_OK);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(UnixMutexIsCreated(b, &flag), OV_OK);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(UnixMutexIsCreated(a, nullptr), OV_E_INVALID_PARAM);

  const std::string path = ovtest::IpcPath("m.created", OV_IPC_FILE_MUTEX);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Byte 1 carries the shares of the users and byte 2 the lock, so three bytes suffice.
  EXPECT_EQ(st.st_size, 3);
  {
    IpcChild child;
    EXPECT_EQ(child.Call("mcreate 0 m.created"), kOk + " 0");
    EXPECT_EQ(child.Call("mopen 1 m.created"), kOk);
  }  // the child exits without closing: its share goes with it
  // The creator closes first and the file stays; what removes it is the last close, whoever made
  // it.
  EXPECT_EQ(OvMutexClose(a), OV_OK);
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(OvMutexClose(b), OV_OK);
  EXPECT_FALSE(Exists(path));
}

TEST(NamedMutex, OpenNeedsAProcessThatHoldsTheName) {
  OV_REQUIRE_ISOLATION();
  MutexHandle* h = nullptr;
  EXPECT_EQ(OvMutexOpen("m.missing", &h), OV_E_NOT_FOUND);
  EXPECT_EQ(OvMutexOpen("", &h), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvMutexOpen(nullptr, &h), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvMutexOpen("m.x", nullptr), OV_E_INVALID_PARAM);
  // None of the refused calls wrote to the handle.
  EXPECT_EQ(h, nullptr);

  const std::string stale = ovtest::IpcPath("m.stale", OV_IPC_FILE_MUTEX);
  // The file exists but no process has a share in it, so open refuses it and leaves it in place.
  ovtest::WriteAll(stale, "abc");
  EXPECT_EQ(OvMutexOpen("m.stale", &h), OV_E_NOT_FOUND);
  EXPECT_TRUE(Exists(stale));

  IpcChild child;
  ASSERT_EQ(child.Call("mcreate 0 m.live"), kOk + " 1");
  ASSERT_EQ(OvMutexOpen("m.live", &h), OV_OK);
  // The child still has its share, so the file outlives this close and goes with the child's.
  EXPECT_EQ(OvMutexClose(h), OV_OK);
  EXPECT_EQ(child.Call("mclose 0"), kOk);
  EXPECT_FALSE(Exists(ovtest::IpcPath("m.live", OV_IPC_FILE_MUTEX)));
}

TEST(NamedMutex, FlagVariantsRefuseAFlagAndMakeNothing) {
  OV_REQUIRE_ISOLATION();
  MutexHandle* h = nullptr;
  u32 created = 0;
  // The flag is refused before any file is made, as the check below shows.
  EXPECT_EQ(OvMutexCreateEx(1, "m.flag", &created, &h), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvMutexOpenEx(2, "m.flag", &h), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(Exists(ovtest::IpcPath("m.flag", OV_IPC_FILE_MUTEX)));
  // A missing out pointer is likewise caught before the file is made, so there is nothing to clean
  // up.
  EXPECT_EQ(OvMutexCreate("m.flag", nullptr, &h), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvMutexCreate("m.flag", &created, nullptr), OV_E_INVALID_PARAM);
  EXPECT_FALSE(Exists(ovtest::IpcPath("m.flag", OV_IPC_FILE_MUTEX)));
}

TEST(NamedMutex, LockHeldByAnotherProcessTimesOut) {
  OV_REQUIRE_ISOLATION();
  IpcChild child;
  ASSERT_EQ(child.Call("mcreate 0 m.timed"), kOk + " 1");
  ASSERT_EQ(child.Call("mlock 0 0xFFFFFFFF"), kOk);
  EXPECT_TRUE(HoldsLock(ovtest::IpcPath("m.timed", OV_IPC_FILE_MUTEX), child.Pid(), "WRITE", 2));

  MutexHandle* h = nullptr;
  u32 created = 0;
  ASSERT_EQ(OvMutexCreate("m.timed", &created, &h), OV_OK);
  // The logger has to be in place before the failing lock, whose message it is to catch.
  ovtest::CaptureLogger log;
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(OvMutexLock(h, 0), OV_E_TIMEOUT);
  EXPECT_LT(MsSince(t), 500u);
  EXPECT_TRUE(log.Contains("u4Result = E060000B"));
  t = std::chrono::steady_clock::now();
  EXPECT_EQ(OvMutexLock(h, 200), OV_E_TIMEOUT);
  EXPECT_GE(MsSince(t), 200u);
  EXPECT_LT(MsSince(t), 2000u);

  // A waiting lock is granted once the holder lets go.
  std::thread waiter([&] {
    // The ten seconds are a ceiling far above the 50 ms pause; the wait ends as soon as the child
    // unlocks.
    EXPECT_EQ(OvMutexLock(h, 10000), OV_OK);
    EXPECT_EQ(OvMutexUnlock(h), OV_OK);
  });
  // Gives the waiter time to start waiting. If it starts late it finds the lock free, so the
  // result does not depend on this timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(child.Call("munlock 0"), kOk);
  waiter.join();
  ASSERT_EQ(OvMutexLock(h, 0), OV_OK);
  EXPECT_EQ(child.Call("mlock 0 0"), kTimeout);
  // Holding is a matter of the thread, not just the process: another thread with the same handle
  // may not unlock.
  std::thread([&] { EXPECT_EQ(OvMutexUnlock(h), OV_E_ACCESS); }).join();
  EXPECT_EQ(child.Call("mlock 0 0"), kTimeout);  // a refused unlock changes nothing
  EXPECT_EQ(OvMutexClose(h), OV_OK);  // closing does not unlock...
  EXPECT_EQ(child.Call("mlock 0 0"), kOk);  // ...but our last descriptor went with it
  EXPECT_EQ(child.Call("munlock 0"), kOk);
  EXPECT_EQ(child.Call("mclose 0"), kOk);
}

TEST(NamedMutex, RecursionIsCountedPerHandle) {
  OV_REQUIRE_ISOLATION();
  MutexHandle* h = nullptr;
  u32 created = 0;
  ASSERT_EQ(OvMutexCreate("m.rec", &created, &h), OV_OK);
  IpcChild child;
  ASSERT_EQ(child.Call("mopen 0 m.rec"), kOk);
  // Three locks need three unlocks: after one and two unlocks the depth is 2 and 1 and the child
  // is still refused, and the third lets it in.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(OvMutexLock(h, 0), OV_OK);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(OvMutexUnlock(h), OV_OK);
    EXPECT_EQ(child.Call("mlock 0 0"), kTimeout) << "after unlock " << i + 1;
  }
  ASSERT_EQ(OvMutexUnlock(h), OV_OK);
  EXPECT_FALSE(HoldsLock(ovtest::IpcPath("m.rec", OV_IPC_FILE_MUTEX), getpid(), "WRITE", 2));
  EXPECT_EQ(child.Call("mlock 0 0"), kOk);
  // By now the child is the holder; this handle's depth is 0, so the call fails and the child's
  // lock stays.
  EXPECT_EQ(OvMutexUnlock(h), OV_E_ACCESS);
  EXPECT_EQ(child.Call("munlock 0"), kOk);
  EXPECT_EQ(child.Call("mclose 0"), kOk);
  EXPECT_EQ(OvMutexClose(h), OV_OK);
}

TEST(NamedMutex, InnerHandleUnlockKeepsTheProcessLock) {
  OV_REQUIRE_ISOLATION();
  MutexHandle *outer = nullptr, *inner = nullptr;
  u32 created = 0;
  ASSERT_EQ(OvMutexCreate("m.two", &created, &outer), OV_OK);
  ASSERT_EQ(OvMutexCreate("m.two", &created, &inner), OV_OK);
  const std::string path = ovtest::IpcPath("m.two", OV_IPC_FILE_MUTEX);
  // Two handles, one descriptor: closing a second descriptor would drop the process's locks on the
  // file.
  EXPECT_EQ(ovtest::FdsOn(path), 1);
  IpcChild child;
  ASSERT_EQ(child.Call("mopen 0 m.two"), kOk);

  ASSERT_EQ(OvMutexLock(outer, 0), OV_OK);
  ASSERT_EQ(OvMutexLock(inner, 0), OV_OK);
  // The kernel does not count fcntl locks, so one unlock of byte 2 would free it for the whole
  // process. The inner unlock must therefore leave the byte alone until the outer handle is done.
  ASSERT_EQ(OvMutexUnlock(inner), OV_OK);
  EXPECT_TRUE(HoldsLock(path, getpid(), "WRITE", 2));
  EXPECT_EQ(child.Call("mlock 0 0"), kTimeout);
  // Another thread of this process still waits for the outer holder.
  std::thread([&] { EXPECT_EQ(OvMutexLock(inner, 20), OV_E_TIMEOUT); }).join();
  ASSERT_EQ(OvMutexUnlock(outer), OV_OK);
  EXPECT_FALSE(HoldsLock(path, getpid(), "WRITE", 2));
  EXPECT_EQ(child.Call("mlock 0 0"), kOk);
  EXPECT_EQ(child.Call("munlock 0"), kOk);
  EXPECT_EQ(OvMutexClose(inner), OV_OK);
  EXPECT_EQ(OvMutexClose(outer), OV_OK);
  EXPECT_EQ(child.Call("mclose 0"), kOk);
}

TEST(NamedMutex, KilledHolderReleasesTheLock) {
  OV_REQUIRE_ISOLATION();
  MutexHandle* h = nullptr;
  u32 created = 0;
  ASSERT_EQ(OvMutexCreate("m.dies", &created, &h), OV_OK);
  IpcChild child;
  ASSERT_EQ(child.Call("mopen 0 m.dies"), kOk);
  ASSERT_EQ(child.Call("mlock 0 0"), kOk);
  EXPECT_EQ(OvMutexLock(h, 0), OV_E_TIMEOUT);
  // Kill returns once the process is reaped, so its lock is already gone and a try without waiting
  // succeeds.
  child.Kill();
  // Taking over from a dead holder gives plain OV_OK, with no sign that the data guarded may be
  // half written.
  EXPECT_EQ(OvMutexLock(h, 0), OV_OK);
  EXPECT_EQ(OvMutexUnlock(h), OV_OK);
  // The child's share ended with it, which makes this the last user and removes the file.
  EXPECT_EQ(OvMutexClose(h), OV_OK);
  EXPECT_FALSE(Exists(ovtest::IpcPath("m.dies", OV_IPC_FILE_MUTEX)));
}

TEST(NamedMutex, SerialisesThreadsAndProcesses) {
  OV_REQUIRE_ISOLATION();
  // Each child and each thread adds to a counter kept in a plain file.
  MutexHandle* h = nullptr;
  u32 created = 0;
  ASSERT_EQ(OvMutexCreate("m.count", &created, &h), OV_OK);
  const std::string file = "/dev/shm/ovtest-counter";
  ovtest::WriteAll(file, "0");
  // Reading and writing back are separate steps, so two overlapping turns would lose an addition.
  // Three threads with 200 turns each must give exactly 600.
  auto add = [&](MutexHandle* m, int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(OvMutexLock(m, OV_WAIT_INFINITE), OV_OK);
      const int v = std::stoi(ovtest::ReadAll(file));
      ovtest::WriteAll(file, std::to_string(v + 1));
      ASSERT_EQ(OvMutexUnlock(m), OV_OK);
    }
  };
  std::vector<std::thread> threads;
  // The threads share one handle, and fcntl does not keep threads of a process apart, so this part
  // tests the lock inside the process.
  for (int t = 0; t < 3; ++t) threads.emplace_back(add, h, 200);
  for (auto& t : threads) t.join();
  EXPECT_EQ(ovtest::ReadAll(file), "600");

  // Between processes: the child holds the lock while we read and write.
  IpcChild child;
  ASSERT_EQ(child.Call("mopen 0 m.count"), kOk);
  // The lock changes sides twice a round. Each side is refused while the other holds it and gets
  // it at the first try afterwards, as the answer to munlock comes after the release.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(child.Call("mlock 0 0xFFFFFFFF"), kOk);
    EXPECT_EQ(OvMutexLock(h, 0), OV_E_TIMEOUT);
    ASSERT_EQ(child.Call("munlock 0"), kOk);
    ASSERT_EQ(OvMutexLock(h, 0), OV_OK);
    EXPECT_EQ(child.Call("mlock 0 0"), kTimeout);
    ASSERT_EQ(OvMutexUnlock(h), OV_OK);
  }
  EXPECT_EQ(child.Call("mclose 0"), kOk);
  EXPECT_EQ(OvMutexClose(h), OV_OK);
  unlink(file.c_str());
}

TEST(NamedMutex, HandleWithoutItsMagicIsRefused) {
  OV_REQUIRE_ISOLATION();
  MutexHandle* h = nullptr;
  u32 created = 0;
  ASSERT_EQ(OvMutexCreate("m.magic", &created, &h), OV_OK);
  // A wrong magic stops each call before it changes anything, so the handle works again once the
  // value is restored.
  h->u4Magic = 0x12345678;
  EXPECT_EQ(OvMutexLock(h, 0), OV_E_BAD_TAG);
  EXPECT_EQ(OvMutexUnlock(h), OV_E_BAD_TAG);
  EXPECT_EQ(UnixMutexIsCreated(h, &created), OV_E_BAD_TAG);
  EXPECT_EQ(OvMutexClose(h), OV_E_BAD_TAG);
  EXPECT_TRUE(Exists(ovtest::IpcPath("m.magic", OV_IPC_FILE_MUTEX)));
  h->u4Magic = OV_MUTEX_MAGIC;
  // The record is kept aside because the final close needs it to give up the share in the file.
  FileRefRecord* record = h->pRecord;
  h->pRecord = nullptr;
  // The magic is right here and the record is missing, which has an error code of its own.
  EXPECT_EQ(OvMutexLock(h, 0), OV_E_FAILED);
  h->pRecord = record;
  EXPECT_EQ(OvMutexClose(h), OV_OK);
  EXPECT_EQ(OvMutexLock(nullptr, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvMutexUnlock(nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvMutexClose(nullptr), OV_E_INVALID_PARAM);
}

TEST(UnnamedMutex, PrivateRecursiveAndTimed) {
  // The cast gives both entries the type const char*; a bare nullptr beside "" would leave the
  // list without a common type. A null and an empty name mean the same thing.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    MutexHandle* h = nullptr;
    u32 created = 9;
    ASSERT_EQ(OvMutexCreate(name, &created, &h), OV_OK);
    // A new mutex was made, yet the flag is 0: without a name there is no first creator to report.
    EXPECT_EQ(created, 0u);
    EXPECT_EQ(h->bUnnamed, 1u);
    ASSERT_EQ(OvMutexLock(h, OV_WAIT_INFINITE), OV_OK);
    ASSERT_EQ(OvMutexLock(h, 0), OV_OK);
    std::thread([&] {
      // The mutex is private to the process, so a second thread serves as the rival here, not the
      // helper.
      EXPECT_EQ(OvMutexLock(h, 30), OV_E_TIMEOUT);
#ifndef __SANITIZE_THREAD__  // which reports the deliberate misuse
      // A thread that is not the holder gets a bad parameter here, where a named mutex answers
      // OV_E_ACCESS.
      EXPECT_EQ(OvMutexUnlock(h), OV_E_INVALID_PARAM);
#endif
    }).join();
    // Two unlocks match the two locks above, so the mutex is free when it is closed.
    EXPECT_EQ(OvMutexUnlock(h), OV_OK);
    EXPECT_EQ(OvMutexUnlock(h), OV_OK);
    EXPECT_EQ(OvMutexClose(h), OV_OK);
  }
  MutexHandle* simple = nullptr;
  ASSERT_EQ(OvMutexCreateSimple(nullptr, &simple), OV_OK);
  EXPECT_EQ(simple->bUnnamed, 1u);
  EXPECT_EQ(OvMutexClose(simple), OV_OK);
}

}  // namespace
