// Thread handles: start a body, ask it to stop, cancel it after a grace
// period, join it.
#include "ovcommon/runtime/thread.h"

#include <pthread.h>

#include <atomic>
#include <new>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"
#include "ovcommon/runtime/sys.h"

// The part of a handle that its thread touches. It has two owners, the
// handle and the thread, so the handle can be freed while the thread still
// runs and the thread can finish after the handle is gone.
struct ThreadControl {
  OvThreadProc body;
  void* arg;
  std::atomic<u32> gate{0};     // opened once the handle holds the thread id
  std::atomic<u32> finished{0}; // the body returned or was cancelled
  std::atomic<u32> refs{2};
};

namespace {

constexpr u32 kEndChecks = 30;       // alive checks before cancelling
constexpr u32 kEndCheckSleepMs = 100;

void ReleaseControl(ThreadControl* control) {
  if (control != nullptr && control->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete control;
  }
}

// Marks the body finished also when it is cancelled: cancellation unwinds
// the thread's stack and runs this destructor on the way.
struct FinishedMark {
  ThreadControl* control;
  ~FinishedMark() {
    control->finished.store(1, std::memory_order_release);
    ReleaseControl(control);
  }
};

void* ThreadStart(void* pv) {
  ThreadControl* control = static_cast<ThreadControl*>(pv);
  control->gate.wait(0, std::memory_order_acquire);
  FinishedMark mark{control};
  return control->body(control->arg);
}

bool HasThread(const ThreadHandle* h) { return h != nullptr && h->thread != 0; }

u32 LoadState(const ThreadHandle* h) {
  return std::atomic_ref<u32>(const_cast<u32&>(h->state)).load(std::memory_order_acquire);
}

void StoreState(ThreadHandle* h, u32 state) {
  std::atomic_ref<u32>(h->state).store(state, std::memory_order_release);
}

// On glibc the null signal still reports an exited but unjoined thread as
// alive, so the handle's own completion mark is asked first.
bool IsFinished(const ThreadHandle* h) {
  if (h->control != nullptr && h->control->finished.load(std::memory_order_acquire) != 0) return true;
  return OvSysThreadIsAlive(h->thread) == 0;
}

}  // namespace

u32 OvThreadBegin(OvThreadProc pfnBody, void* pvArg, ThreadHandle** ppHandle) {
  if (pfnBody == nullptr || ppHandle == nullptr) return OV_E_INVALID_PARAM;
  ThreadHandle* h = nullptr;
  if (OvBufAllocT(&h, nullptr, sizeof(ThreadHandle)) != OV_OK) return OV_E_NO_MEMORY;
  ThreadControl* control = new (std::nothrow) ThreadControl;
  if (control == nullptr) {
    OvBufFreeT(&h);
    return OV_E_NO_MEMORY;
  }
  control->body = pfnBody;
  control->arg = pvArg;
  h->control = control;
  // Before the thread exists, so a body that finds its handle through its
  // argument can use it at once.
  *ppHandle = h;

  const u64 thread = OvSysThreadCreate(ThreadStart, control);
  if (thread == 0) {
    const u32 err = OvSysGetErrno();
    delete control;
    OvBufFreeT(&h);
    *ppHandle = nullptr;
    OV_LOG(OV_LOG_ERROR, "OvThreadBegin call CreateThread error(0x%08x)", err);
    return OV_E_SYSTEM;
  }
  h->thread = thread;
  control->gate.store(1, std::memory_order_release);
  control->gate.notify_one();
  return OV_OK;
}

u32 OvThreadGetState(const ThreadHandle* pHandle) {
  return HasThread(pHandle) ? LoadState(pHandle) : 0;
}

u32 OvThreadSetState(ThreadHandle* pHandle, i32 i4State) {
  if (!HasThread(pHandle) || i4State < static_cast<i32>(OV_THREAD_RUNNING) || i4State > static_cast<i32>(OV_THREAD_ENDED)) {
    return OV_E_INVALID_PARAM;
  }
  StoreState(pHandle, static_cast<u32>(i4State));
  return OV_OK;
}

u32 OvThreadShouldStop(const ThreadHandle* pHandle) {
  if (pHandle == nullptr) return 0;
  pthread_testcancel();
  return LoadState(pHandle) == OV_THREAD_STOPPING ? 1 : 0;
}

u32 OvThreadWait(ThreadHandle* pHandle, u32 u4Ms) {
  if (!HasThread(pHandle)) return OV_E_INVALID_PARAM;
  if (LoadState(pHandle) == OV_THREAD_ENDED || pHandle->joined != 0) return OV_OK;
  if (u4Ms == 0xFFFFFFFF) {
    const u32 rc = OvSysThreadJoin(pHandle->thread, nullptr);
    if (rc != 0) return rc;
    pHandle->joined = 1;
    StoreState(pHandle, OV_THREAD_ENDED);
    return OV_OK;
  }
  u32 count = 0;
  do {
    if (IsFinished(pHandle)) {
      StoreState(pHandle, OV_THREAD_ENDED);
      return OV_OK;
    }
    ++count;
    OvSleep(1);
  } while (count < u4Ms);
  return OV_E_TIMEOUT;
}

u32 OvThreadEnd(ThreadHandle* pHandle) {
  if (!HasThread(pHandle)) return OV_E_INVALID_PARAM;
  StoreState(pHandle, OV_THREAD_STOPPING);
  if (pHandle->joined == 0) {
    for (u32 check = 1; !IsFinished(pHandle); ++check) {
      if (check == kEndChecks) {
        OvSysThreadCancel(pHandle->thread);
        break;
      }
      OvSleep(kEndCheckSleepMs);
    }
    OvSysThreadJoin(pHandle->thread, nullptr);
    pHandle->joined = 1;
  }
  StoreState(pHandle, OV_THREAD_ENDED);
  return OvThreadFree(pHandle);
}

u32 OvThreadFree(ThreadHandle* pHandle) {
  if (!HasThread(pHandle)) return OV_E_INVALID_PARAM;
  ReleaseControl(pHandle->control);
  OvMemZero(pHandle, sizeof(*pHandle));
  OvBufFreeT(&pHandle);
  return OV_OK;
}
