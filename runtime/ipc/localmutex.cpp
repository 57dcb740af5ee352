#include <sys/time.h>

#include <cerrno>
#include <ctime>

#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/sys.h"

pthread_mutex_t* LocalMutexInit(pthread_mutex_t* pMutex) {
  if (pMutex == nullptr) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(pMutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return pMutex;
}

pthread_mutex_t* LocalMutexCreate() {
  pthread_mutex_t* pMutex = nullptr;
  if (OvBufAllocT(&pMutex, nullptr, sizeof(*pMutex)) != OV_OK) return nullptr;
  return LocalMutexInit(pMutex);
}

u32 LocalMutexLock(pthread_mutex_t* pMutex, u32 u4Ms) {
  if (pMutex == nullptr) return OV_E_INVALID_PARAM;
  if (u4Ms == OV_WAIT_INFINITE) return pthread_mutex_lock(pMutex) == 0 ? OV_OK : OV_E_LOCK;
  if (u4Ms == 0) {
    const int rc = pthread_mutex_trylock(pMutex);
    if (rc == 0) return OV_OK;
    if (rc == EBUSY || rc == EAGAIN) {
      OvSleep(1);
      return OV_E_TIMEOUT;
    }
    return OV_E_LOCK;
  }
  // The deadline is absolute on the real-time clock.
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct timespec deadline;
  deadline.tv_sec = now.tv_sec + u4Ms / 1000;
  long nsec = static_cast<long>(u4Ms % 1000) * 1000000L + now.tv_usec * 1000L;
  if (nsec > 999999999L) {
    deadline.tv_sec += nsec / 1000000000L;
    nsec %= 1000000000L;
  }
  deadline.tv_nsec = nsec;
  const int rc = pthread_mutex_timedlock(pMutex, &deadline);
  if (rc == 0) return OV_OK;
  return rc == ETIMEDOUT ? OV_E_TIMEOUT : OV_E_LOCK;
}

u32 LocalMutexUnlock(pthread_mutex_t* pMutex) {
  if (pMutex == nullptr || pthread_mutex_unlock(pMutex) != 0) return OV_E_INVALID_PARAM;
  return OV_OK;
}

u32 LocalMutexFree(pthread_mutex_t** ppMutex) {
  if (ppMutex == nullptr) return OV_E_INVALID_PARAM;
  if (*ppMutex != nullptr) {
    pthread_mutex_destroy(*ppMutex);
    OvBufFreeT(ppMutex);
  }
  return OV_OK;
}
