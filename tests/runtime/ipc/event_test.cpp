// Named and unnamed events: semaphore sets seen in /proc/sysvipc/sem, the
// holder count kept by the kernel, and the waits' results and times.
// ov-test: tsan
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ipc_test_util.h"

namespace {

using ovtest::Code;
using ovtest::IpcChild;
using ovtest::MsSince;

// The child answers with the result code in eight digits. A create adds the created flag, as in
// "00000000 1" for a new set.
const std::string kOk = "00000000";

struct SemView {
  bool found = false;
  int id = -1;
  unsigned perms = 0;
  int nsems = 0;
};

// The line of /proc/sysvipc/sem with this key (or this id for key 0).
SemView SemFromProc(key_t key, int id = -1) {
  std::ifstream f("/proc/sysvipc/sem");
  std::string line;
  std::getline(f, line);  // header
  SemView v;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    long k = 0;
    int semid = 0, nsems = 0;
    // The kernel prints the permissions in octal and the other columns in decimal, so the stream
    // changes its base for this one field.
    unsigned perms = 0;
    in >> k >> semid >> std::oct >> perms >> std::dec >> nsems;
    // Private sets all have key 0, so only the id tells them apart; a negative id accepts any set
    // with the key.
    if (static_cast<key_t>(k) != key || (id >= 0 && semid != id)) continue;
    v = {true, semid, perms, nsems};
  }
  return v;
}

// The hash is unsigned but key_t is signed, so a value above 0x7FFFFFFF turns negative. The
// kernel's list prints keys as signed too, and both sides agree.
key_t KeyOf(const char* name) { return static_cast<key_t>(IpcNameHash(OV_IPC_HASH_EVENT, name)); }

// Semaphore 1 of a named set counts its holders. A result of -1 means there is no set, which
// differs from 0, a set whose holders have all died.
int Holders(const char* name) {
  const SemView v = SemFromProc(KeyOf(name));
  return v.found ? semctl(v.id, 1, GETVAL) : -1;
}

TEST(NamedEvent, SetKeyedByTheNameWithHoldersCountedByTheKernel) {
  OV_REQUIRE_ISOLATION();
  EventHandle* h = nullptr;
  // The 9 is neither of the flag's values, so the 1 below must have been written by the create.
  u32 created = 9;
  ASSERT_EQ(OvEventCreate("ev.count", &created, &h), OV_OK);
  EXPECT_EQ(created, 1u);
  const SemView v = SemFromProc(KeyOf("ev.count"));
  ASSERT_TRUE(v.found);
  EXPECT_EQ(v.id, h->i4SemId);
  EXPECT_EQ(v.nsems, 2);
  EXPECT_EQ(v.perms & 0777, 0666u);
  EXPECT_EQ(Holders("ev.count"), 1);
  // Semaphore 0 is the event itself, and 0 means not set.
  EXPECT_EQ(semctl(v.id, 0, GETVAL), 0);

  {
    IpcChild child;
    EXPECT_EQ(child.Call("ecreate 0 ev.count"), kOk + " 0");
    EXPECT_EQ(child.Call("eopen 1 ev.count"), kOk);
    // One handle here and two in the child make 3. The close brings it to 2 and the kill to 1.
    EXPECT_EQ(Holders("ev.count"), 3);
    EXPECT_EQ(child.Call("eclose 1"), kOk);
    EXPECT_EQ(Holders("ev.count"), 2);
    child.Kill();  // the kernel takes back what it added
  }
  EXPECT_EQ(Holders("ev.count"), 1);
  EXPECT_EQ(OvEventClose(h), OV_OK);
  EXPECT_FALSE(SemFromProc(KeyOf("ev.count")).found);
}

TEST(NamedEvent, WaitTakesTheEventAndDoesNotCount) {
  OV_REQUIRE_ISOLATION();
  EventHandle* h = nullptr;
  ASSERT_EQ(OvEventCreateSimple("ev.take", &h), OV_OK);
  auto t = std::chrono::steady_clock::now();
  // A wait of 0 that finds nothing reports OV_E_WOULD_BLOCK; OV_E_TIMEOUT is kept for waits that
  // really waited.
  EXPECT_EQ(OvEventWait(h, 0), OV_E_WOULD_BLOCK);
  EXPECT_LT(MsSince(t), 100u);
  EXPECT_EQ(OvEventSet(h), OV_OK);
  EXPECT_EQ(OvEventSet(h), OV_OK);
  EXPECT_EQ(OvEventWait(h, 0), OV_OK);
  EXPECT_EQ(OvEventWait(h, 0), OV_E_WOULD_BLOCK);  // two sets make one
  EXPECT_EQ(OvEventSet(h), OV_OK);
  EXPECT_EQ(OvEventReset(h), OV_OK);
  EXPECT_EQ(OvEventWait(h, 0), OV_E_WOULD_BLOCK);

  t = std::chrono::steady_clock::now();
  EXPECT_EQ(OvEventWait(h, 300), OV_E_TIMEOUT);
  EXPECT_GE(MsSince(t), 295u);
  EXPECT_LT(MsSince(t), 3000u);

  IpcChild child;
  ASSERT_EQ(child.Call("eopen 0 ev.take"), kOk);
  // Sent without reading the answer, so that the silence checked next shows the child is blocked
  // in its wait.
  child.Send("ewait 0 10000");
  EXPECT_TRUE(child.Silent(100));
  t = std::chrono::steady_clock::now();
  EXPECT_EQ(OvEventSet(h), OV_OK);
  EXPECT_EQ(child.Reply(), kOk);
  EXPECT_LT(MsSince(t), 2000u);
  EXPECT_EQ(OvEventWait(h, 0), OV_E_WOULD_BLOCK);  // the child took it
  EXPECT_EQ(child.Call("eset 0"), kOk);
  // The endless wait cannot hang here, because the child answered only after it had set the event.
  EXPECT_EQ(OvEventWait(h, OV_WAIT_INFINITE), OV_OK);
  EXPECT_EQ(child.Call("eclose 0"), kOk);
  EXPECT_EQ(OvEventClose(h), OV_OK);
}

void OnSignal(int) {}

TEST(NamedEvent, SignalsDoNotStretchATimedWait) {
  OV_REQUIRE_ISOLATION();
  EventHandle* h = nullptr;
  ASSERT_EQ(OvEventCreateSimple("ev.signals", &h), OV_OK);
  struct sigaction sa = {}, old = {};
  sa.sa_handler = OnSignal;  // no SA_RESTART: the wait sees EINTR
  // The handler must be in place before the ticker starts, since the default action of SIGUSR1
  // ends the process.
  sigaction(SIGUSR1, &sa, &old);
  std::atomic<bool> done{false};
  const pthread_t waiter = pthread_self();
  // Ticks for at most 1.5 s, so that a wait restarted in full on every
  // signal shows up as too long instead of hanging the test.
  std::thread ticker([&] {
    const auto start = std::chrono::steady_clock::now();
    while (!done && MsSince(start) < 1500) {
      pthread_kill(waiter, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(OvEventWait(h, 300), OV_E_TIMEOUT);
  const u64 ms = MsSince(t);
  done = true;
  ticker.join();
  // Restored only after the join, or a late signal would meet the default action.
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GE(ms, 295u);
  // A wait that began anew on each signal would last until the ticks end at 1500 ms and then 300
  // ms more, well beyond this limit.
  EXPECT_LT(ms, 1200u);
  EXPECT_EQ(OvEventClose(h), OV_OK);
}

TEST(NamedEvent, SetLeftByDeadHoldersIsReplacedByCreate) {
  OV_REQUIRE_ISOLATION();
  int oldId = -1;
  {
    IpcChild child;
    ASSERT_EQ(child.Call("ecreate 0 ev.dead"), kOk + " 1");
    // The old set is left signalled, so the clear event found after the create proves that its
    // state was not taken over.
    ASSERT_EQ(child.Call("eset 0"), kOk);
    oldId = SemFromProc(KeyOf("ev.dead")).id;
    child.Kill();
  }
  ASSERT_TRUE(SemFromProc(KeyOf("ev.dead")).found);
  EXPECT_EQ(Holders("ev.dead"), 0);
  EventHandle* h = nullptr;
  // A set with no living holder counts as dead, and an open refuses it. Only a create may replace
  // it.
  EXPECT_EQ(OvEventOpen("ev.dead", &h), OV_E_CREATE);
  EXPECT_TRUE(SemFromProc(KeyOf("ev.dead")).found);  // an open does not remove it
  u32 created = 0;
  ASSERT_EQ(OvEventCreate("ev.dead", &created, &h), OV_OK);
  EXPECT_EQ(created, 1u);
  EXPECT_NE(h->i4SemId, oldId);
  EXPECT_EQ(OvEventWait(h, 0), OV_E_WOULD_BLOCK);  // fresh and clear
  EXPECT_EQ(Holders("ev.dead"), 1);
  EXPECT_EQ(OvEventClose(h), OV_OK);
}

TEST(NamedEvent, UninitialisedSetIsNotOpenedForEver) {
  OV_REQUIRE_ISOLATION();
  // A creator that died before its first operation leaves otime at 0.
  const int id = semget(KeyOf("ev.uninit"), 2, IPC_CREAT | IPC_EXCL | 0666);
  ASSERT_GE(id, 0);
  EventHandle* h = nullptr;
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(OvEventOpen("ev.uninit", &h), OV_E_CREATE);
  // The open gives the creator time to finish before it gives up, hence a lower bound as well as
  // an upper one.
  EXPECT_GE(MsSince(t), 800u);
  EXPECT_LT(MsSince(t), 5000u);
  // No handle was ever made for this set, so the test has to remove it itself.
  semctl(id, 0, IPC_RMID);
}

TEST(NamedEvent, RefusedArguments) {
  OV_REQUIRE_ISOLATION();
  EventHandle* h = nullptr;
  u32 created = 0;
  EXPECT_EQ(OvEventCreateEx(1, "ev.flag", &created, &h), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvEventOpenEx(1, "ev.flag", &h), OV_E_NOT_SUPPORTED);
  EXPECT_FALSE(SemFromProc(KeyOf("ev.flag")).found);
  EXPECT_EQ(OvEventOpen("", &h), OV_E_UNKNOWN);
  EXPECT_EQ(OvEventOpen(nullptr, &h), OV_E_UNKNOWN);
  EXPECT_EQ(OvEventOpen("ev.never", &h), OV_E_CREATE);
  EXPECT_EQ(OvEventOpen("ev.never", nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEventCreate("ev.flag", nullptr, &h), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEventCreate("ev.flag", &created, nullptr), OV_E_INVALID_PARAM);
  // None of the refused calls stored anything in the handle.
  EXPECT_EQ(h, nullptr);

  ASSERT_EQ(OvEventCreateEx(0, "ev.flag", &created, &h), OV_OK);
  h->u4Magic = 1;
  EXPECT_EQ(OvEventSet(h), OV_E_BAD_TAG);
  EXPECT_EQ(OvEventReset(h), OV_E_BAD_TAG);
  EXPECT_EQ(OvEventWait(h, 0), OV_E_BAD_TAG);
  EXPECT_EQ(OvEventClose(h), OV_E_BAD_TAG);
  // The refused close has not freed the handle, so the tag can be put back and the event closed
  // properly.
  h->u4Magic = OV_EVENT_MAGIC;
  EXPECT_EQ(OvEventClose(h), OV_OK);
  EXPECT_EQ(OvEventSet(nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEventWait(nullptr, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEventClose(nullptr), OV_E_INVALID_PARAM);
}

TEST(UnnamedEvent, PrivateSetSignalsBetweenThreads) {
  OV_REQUIRE_ISOLATION();
  EventHandle* h = nullptr;
  u32 created = 0;
  ASSERT_EQ(OvEventCreate(nullptr, &created, &h), OV_OK);
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(h->bUnnamed, 1u);
  const SemView v = SemFromProc(IPC_PRIVATE, h->i4SemId);
  ASSERT_TRUE(v.found);
  // A private set has no holder count, only the event's own semaphore.
  EXPECT_EQ(v.nsems, 1);
  EXPECT_EQ(v.perms & 0777, 0600u);
  std::thread waiter([&] { EXPECT_EQ(OvEventWait(h, 10000), OV_OK); });
  // Lets the waiter block first in most runs. The test also holds if the set comes earlier,
  // because the event stays set until a wait takes it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(OvEventSet(h), OV_OK);
  waiter.join();
  // Copied now because the handle must not be read after the close.
  const int id = h->i4SemId;
  EXPECT_EQ(OvEventClose(h), OV_OK);
  EXPECT_FALSE(SemFromProc(IPC_PRIVATE, id).found);
}

}  // namespace
