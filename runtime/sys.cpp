// The system layer and the queries that only forward to it.
#include "ovcommon/runtime/sys.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

u32 OvSysGetErrno() { return static_cast<u32>(errno); }

u64 OvSysGetThreadId() { return static_cast<u64>(pthread_self()); }

u32 OvSysGetProcessId() { return static_cast<u32>(getpid()); }

u64 OvSysTickCount64() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<u64>(ts.tv_sec) * 1000 + static_cast<u64>(ts.tv_nsec) / 1000000;
}

u32 OvSysTickCount() { return static_cast<u32>(OvSysTickCount64()); }

void OvSysSleep(u32 u4Ms) {
  // In 64 bits: a 32-bit microsecond count would wrap above 71 minutes.
  const u64 ns = static_cast<u64>(u4Ms) * 1000000;
  struct timespec left;
  left.tv_sec = static_cast<time_t>(ns / 1000000000);
  left.tv_nsec = static_cast<long>(ns % 1000000000);
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

u32 OvGetLastError() { return OvSysGetErrno(); }
u64 OvGetThreadId() { return OvSysGetThreadId(); }
u32 OvGetProcessId() { return OvSysGetProcessId(); }
u64 OvGetTickCount64() { return OvSysTickCount64(); }
u32 OvGetTickCount() { return OvSysTickCount(); }

u32 OvSleep(u32 u4Ms) {
  OvSysSleep(u4Ms);
  return OV_OK;
}
