/*
 * Provides auto-reset events on System V semaphore sets, shared between processes by name. A name
 * is hashed to a key: key 0 gives a private set with the signal alone, another key a set that also
 * counts open handles. Creating or opening a named event joins that count, setting writes the
 * signal, a successful wait consumes it, and the close that finds no other holder removes the set.
 * The kernel takes back the holds of processes that exit without closing, so the next create can
 * recognise an abandoned set and replace it. The Ov functions at the end forward to the Unix ones.
 */
#include "ovcommon/runtime/event.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <ctime>

#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/sys.h"

namespace {

// Semaphores of a named set.
enum : unsigned short {
  kValue = 0,    // 1 signalled, 0 clear
  kHolders = 1,  // open handles in all processes, kept with SEM_UNDO
};

constexpr u32 kCreateAttempts = 3;
constexpr u32 kCreateSleepMs = 50;
constexpr u32 kOpenTries = 10;
constexpr u32 kOpenSleepMs = 100;
constexpr u32 kNoWaitInterrupts = 5;

// semctl takes this union as its fourth argument, and the calling program has to define it.
union semun {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

// EIDRM means the set was removed during the call, EINVAL that the id no longer names a set.
bool Gone(int err) { return err == EIDRM || err == EINVAL; }

u32 CheckHandle(const EventHandle* pHandle) {
  if (pHandle == nullptr) return OV_E_INVALID_PARAM;
  return pHandle->u4Magic == OV_EVENT_MAGIC ? OV_OK : OV_E_BAD_TAG;
}

// SETVAL stores an absolute value, so signals do not add up: two sets before a wait leave the
// semaphore at 1 and let one wait through.
u32 SetValue(const EventHandle* pHandle, int value) {
  const u32 rc = CheckHandle(pHandle);
  if (rc != OV_OK) return rc;
  semun arg;
  arg.val = value;
  return semctl(pHandle->i4SemId, kValue, SETVAL, arg) == 0 ? OV_OK : OV_E_SHORT_WRITE;
}

void RemoveSet(int id) { semctl(id, 0, IPC_RMID); }

EventHandle* NewHandle() {
  EventHandle* pHandle = nullptr;
  if (OvBufAllocT(&pHandle, nullptr, sizeof(*pHandle)) != OV_OK) return nullptr;
  pHandle->u4Magic = OV_EVENT_MAGIC;
  // 0 is a valid set id, so -1 stands for no set.
  pHandle->i4SemId = -1;
  return pHandle;
}

void FreeHandle(EventHandle* pHandle) {
  OvMemZero(pHandle, sizeof(*pHandle));
  OvBufFreeT(&pHandle);
}

i32 CreateUnnamedSet(u32* pu4Created) {
  // Private to the process: nobody else needs any access to it.
  const int id = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  if (id < 0) return -1;
  struct sembuf zero = {kValue, 0, IPC_NOWAIT};
  if (semop(id, &zero, 1) != 0) {
    // RemoveSet may change errno, so the semop error is kept across it.
    const int err = errno;
    RemoveSet(id);
    errno = err;
    return -1;
  }
  *pu4Created = 1;
  return id;
}

}  // namespace

// Joins an existing set and returns its id, or -1. A set that stays uninitialised is looked at ten
// times with nine sleeps of 100 ms between, so the call gives up after about 900 ms.
i32 UnixEventOpenSet(u32 u4Key, i32* pi4DeadSet) {
  if (pi4DeadSet != nullptr) *pi4DeadSet = -1;
  if (u4Key == 0) return -1;
  int id = -1;
  for (u32 tries = 0; tries < kOpenTries; ++tries) {
    if (tries > 0) OvSleep(kOpenSleepMs);
    if (id < 0) {
      id = semget(static_cast<key_t>(u4Key), 2, 0);
      if (id < 0) return -1;
    }
    struct semid_ds ds = {};
    semun arg;
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0) {
      if (Gone(errno)) continue;
      return -1;
    }
    if (ds.sem_otime == 0) continue;  // its creator has not initialised it yet
    const int holders = semctl(id, kHolders, GETVAL);
    if (holders < 0) {
      if (Gone(errno)) continue;
      return -1;
    }
    // Zero cannot mean a set still being created: the creator's first semop sets sem_otime and
    // adds its hold in one atomic step.
    if (holders == 0) {
      if (pi4DeadSet != nullptr) *pi4DeadSet = id;  // every holder has gone
      return -1;
    }
    // With SEM_UNDO the kernel subtracts this hold if the process ends without closing the handle.
    struct sembuf join = {kHolders, 1, SEM_UNDO};
    if (semop(id, &join, 1) == 0) return id;
    if (!Gone(errno)) return -1;
  }
  return -1;
}

// IPC_EXCL lets one creator win; the others get EEXIST and join its set. If that set never becomes
// initialised, three rounds of about 900 ms in the open plus 50 ms here end in failure after
// roughly 2.9 s.
i32 UnixEventCreateSet(u32 u4Key, u32* pu4Created) {
  if (pu4Created == nullptr) return -1;
  *pu4Created = 0;
  if (u4Key == 0) return CreateUnnamedSet(pu4Created);
  for (u32 failed = 0; failed < kCreateAttempts;) {
    const int id = semget(static_cast<key_t>(u4Key), 2, IPC_CREAT | IPC_EXCL | 0666);
    if (id >= 0) {
      semun arg;
      arg.val = 0;
      // The wait-for-zero sets the last-operation time, which tells openers
      // the set is initialised; joining as a holder happens in the same call.
      struct sembuf init[2] = {{kValue, 0, IPC_NOWAIT}, {kHolders, 1, SEM_UNDO}};
      if (semctl(id, kValue, SETVAL, arg) != 0 || semop(id, init, 2) != 0) {
        RemoveSet(id);
        return -1;
      }
      *pu4Created = 1;
      return id;
    }
    if (errno != EEXIST) return -1;
    i32 dead = -1;
    const i32 opened = UnixEventOpenSet(u4Key, &dead);
    if (opened >= 0) return opened;
    if (dead >= 0) {
      if (semctl(dead, 0, IPC_RMID) != 0) return -1;
      continue;  // a dead set does not count as a failed attempt
    }
    OvSleep(kCreateSleepMs);
    ++failed;
  }
  return -1;
}

u32 UnixEventCreate(const char* pszName, u32* pu4Created, EventHandle** ppHandle) {
  if (pu4Created == nullptr || ppHandle == nullptr) return OV_E_INVALID_PARAM;
  EventHandle* pHandle = NewHandle();
  if (pHandle == nullptr) return OV_E_INVALID_PARAM;
  const u32 u4Key = IpcNameHash(OV_IPC_HASH_EVENT, pszName);
  u32 u4Created = 0;
  pHandle->i4SemId = UnixEventCreateSet(u4Key, &u4Created);
  if (pHandle->i4SemId < 0) {
    FreeHandle(pHandle);
    return OV_E_CREATE;
  }
  // Close relies on this flag, because an unnamed set has no kHolders semaphore to read.
  pHandle->bUnnamed = u4Key == 0 ? 1 : 0;
  pHandle->bCreated = u4Created ? 1 : 0;
  *pu4Created = u4Created;
  *ppHandle = pHandle;
  return OV_OK;
}

u32 UnixEventOpen(const char* pszName, EventHandle** ppHandle) {
  if (ppHandle == nullptr) return OV_E_INVALID_PARAM;
  const u32 u4Key = IpcNameHash(OV_IPC_HASH_EVENT, pszName);
  // An unnamed set has no key to look it up by, so it is reachable only through the handle that
  // created it.
  if (u4Key == 0) return OV_E_UNKNOWN;
  EventHandle* pHandle = NewHandle();
  if (pHandle == nullptr) return OV_E_INVALID_PARAM;
  // An open does not remove a dead set; it fails and leaves the replacement to a create.
  i32 dead = -1;
  pHandle->i4SemId = UnixEventOpenSet(u4Key, &dead);
  if (pHandle->i4SemId < 0) {
    FreeHandle(pHandle);
    return OV_E_CREATE;
  }
  *ppHandle = pHandle;
  return OV_OK;
}

u32 UnixEventSet(EventHandle* pHandle) { return SetValue(pHandle, 1); }

u32 UnixEventReset(EventHandle* pHandle) { return SetValue(pHandle, 0); }

u32 UnixEventWait(EventHandle* pHandle, u32 u4Ms) {
  const u32 rc = CheckHandle(pHandle);
  if (rc != OV_OK) return rc;
  // Taking 1 clears the signal in the same step that ends the wait, so one waiter gets it. There
  // is no SEM_UNDO, since a consumed signal must not come back when the waiter's process exits.
  struct sembuf take = {kValue, -1, 0};
  if (u4Ms == OV_WAIT_INFINITE) {
    while (semop(pHandle->i4SemId, &take, 1) != 0) {
      if (errno != EINTR) return OV_E_SYSTEM;
    }
    return OV_OK;
  }
  if (u4Ms == 0) {
    take.sem_flg = IPC_NOWAIT;
    for (u32 interrupts = 0;;) {
      if (semop(pHandle->i4SemId, &take, 1) == 0) return OV_OK;
      // With IPC_NOWAIT, EAGAIN means the event is clear; in the timed wait below the same code
      // means the time ran out.
      if (errno == EAGAIN) return OV_E_WOULD_BLOCK;
      if (errno != EINTR) return OV_E_SYSTEM;
      if (++interrupts >= kNoWaitInterrupts) return OV_E_WOULD_BLOCK;
    }
  }
  // A signal restarts the wait for what is left of the time-out only, so
  // periodic signals cannot stretch it without end.
  const u64 deadline = OvGetTickCount64() + u4Ms;
  u64 left = u4Ms;
  for (;;) {
    struct timespec ts;
    // For 1500 ms this gives 1 s and 500000000 ns; a signal after 600 ms leaves 900 ms, so 0 s and
    // 900000000 ns.
    ts.tv_sec = static_cast<time_t>(left / 1000);
    ts.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
    if (semtimedop(pHandle->i4SemId, &take, 1, &ts) == 0) return OV_OK;
    if (errno == EAGAIN) return OV_E_TIMEOUT;
    if (errno != EINTR) return OV_E_SYSTEM;
    const u64 now = OvGetTickCount64();
    if (now >= deadline) return OV_E_TIMEOUT;
    left = deadline - now;
  }
}

u32 UnixEventClose(EventHandle* pHandle) {
  const u32 rc = CheckHandle(pHandle);
  if (rc != OV_OK) return rc;
  if (pHandle->bUnnamed) {
    RemoveSet(pHandle->i4SemId);
    FreeHandle(pHandle);
    return OV_OK;
  }
  const int holders = semctl(pHandle->i4SemId, kHolders, GETVAL);
  if (holders < 0) {
    if (!Gone(errno)) return OV_E_SYSTEM;
    FreeHandle(pHandle);  // already removed
    return OV_OK;
  }
  if (holders >= 2) {
    // SEM_UNDO here cancels the adjustment recorded by the join; without it the kernel would
    // subtract this hold a second time at process exit.
    struct sembuf leave = {kHolders, -1, SEM_UNDO};
    if (semop(pHandle->i4SemId, &leave, 1) != 0) return OV_E_SHORT_WRITE;
  } else {
    // Removal wakes threads still blocked on the set, and their wait returns OV_E_SYSTEM.
    RemoveSet(pHandle->i4SemId);  // the last holder in any process
  }
  FreeHandle(pHandle);
  return OV_OK;
}

u32 OvEventCreate(const char* pszName, u32* pu4Created, EventHandle** ppHandle) {
  return UnixEventCreate(pszName, pu4Created, ppHandle);
}

// Only flag 0 is supported; another value is refused before any set is created or joined.
u32 OvEventCreateEx(u32 u4Flag, const char* pszName, u32* pu4Created, EventHandle** ppHandle) {
  if (u4Flag != 0) return OV_E_NOT_SUPPORTED;
  return UnixEventCreate(pszName, pu4Created, ppHandle);
}

u32 OvEventCreateSimple(const char* pszName, EventHandle** ppHandle) {
  u32 u4Created = 0;
  return UnixEventCreate(pszName, &u4Created, ppHandle);
}

u32 OvEventOpen(const char* pszName, EventHandle** ppHandle) {
  return UnixEventOpen(pszName, ppHandle);
}

u32 OvEventOpenEx(u32 u4Flag, const char* pszName, EventHandle** ppHandle) {
  if (u4Flag != 0) return OV_E_NOT_SUPPORTED;
  return UnixEventOpen(pszName, ppHandle);
}

u32 OvEventSet(EventHandle* pHandle) { return UnixEventSet(pHandle); }
u32 OvEventReset(EventHandle* pHandle) { return UnixEventReset(pHandle); }
u32 OvEventWait(EventHandle* pHandle, u32 u4Ms) { return UnixEventWait(pHandle, u4Ms); }
u32 OvEventClose(EventHandle* pHandle) { return UnixEventClose(pHandle); }
