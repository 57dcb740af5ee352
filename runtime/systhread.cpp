// The thread system layer: one POSIX call per function.
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "ovcommon/runtime/thread.h"

u64 OvSysThreadCreate(OvThreadProc pfnBody, void* pvArg) {
  if (pfnBody == nullptr) {
    errno = EINVAL;
    return 0;
  }
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) {
    errno = rc;
    return 0;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
  pthread_t thread;
  rc = pthread_create(&thread, &attr, pfnBody, pvArg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    errno = rc;
    return 0;
  }
  static_assert(sizeof(pthread_t) <= sizeof(u64));
  return static_cast<u64>(thread);
}

// Id 0 is never a thread; the POSIX calls would dereference it.
u32 OvSysThreadJoin(u64 u8Thread, u32* pu4ExitCode) {
  if (u8Thread == 0) return ESRCH;
  void* result = nullptr;
  const int rc = pthread_join(static_cast<pthread_t>(u8Thread), &result);
  if (rc != 0) return static_cast<u32>(rc);
  if (pu4ExitCode != nullptr) *pu4ExitCode = static_cast<u32>(reinterpret_cast<uintptr_t>(result));
  return 0;
}

u32 OvSysThreadCancel(u64 u8Thread) {
  if (u8Thread == 0) return ESRCH;
  return static_cast<u32>(pthread_cancel(static_cast<pthread_t>(u8Thread)));
}

u32 OvSysThreadIsAlive(u64 u8Thread) {
  if (u8Thread == 0) return 0;
  return pthread_kill(static_cast<pthread_t>(u8Thread), 0) == ESRCH ? 0 : 1;
}
