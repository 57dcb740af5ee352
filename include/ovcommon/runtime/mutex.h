// Mutexes: in-process recursive mutexes with a time-out, and the library's
// mutex handle, either named (shared by every process that uses the name)
// or unnamed (private to the process).
#ifndef OVCOMMON_RUNTIME_MUTEX_H
#define OVCOMMON_RUNTIME_MUTEX_H

#include <pthread.h>

#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/result.h"

// --- In-process recursive mutexes ---

// A new zeroed heap mutex of the recursive type; NULL when out of memory.
pthread_mutex_t* LocalMutexCreate();
// Initialises the memory at pMutex as a recursive mutex; returns pMutex.
pthread_mutex_t* LocalMutexInit(pthread_mutex_t* pMutex);
// Locks, waiting up to u4Ms. Returns 0, OV_E_INVALID_PARAM, OV_E_TIMEOUT or
// OV_E_LOCK.
u32 LocalMutexLock(pthread_mutex_t* pMutex, u32 u4Ms);
// Returns 0, or OV_E_INVALID_PARAM when missing or not held by this thread.
u32 LocalMutexUnlock(pthread_mutex_t* pMutex);
// Destroys and frees *ppMutex and clears it; 0 also when already clear.
u32 LocalMutexFree(pthread_mutex_t** ppMutex);

// --- Mutex handles ---

enum : u32 {
  OV_MUTEX_MAGIC = 0x004D5458,
};

// Owned by the caller from create or open to close.
struct MutexHandle {
  u32 u4Magic;
  u32 u4Created;             // the creating call made the named file
  u8 bUnnamed;
  pthread_mutex_t* pLocal;   // unnamed kind
  FileRefRecord* pRecord;    // named kind: the "mtx." file
  FileRefLockState lockState; // named kind
};

// Creates the named mutex or joins it; a missing or empty name makes an
// unnamed one. *pu4Created receives 1 when this call made the name.
// Returns 0, OV_E_INVALID_PARAM or OV_E_CREATE.
u32 UnixMutexCreate(const char* pszName, u32* pu4Created, MutexHandle** ppHandle);
// Opens a named mutex that some process holds open. Returns 0,
// OV_E_INVALID_PARAM or OV_E_NOT_FOUND.
u32 UnixMutexOpen(const char* pszName, MutexHandle** ppHandle);
// Locks, recursively per handle and thread. Returns 0, OV_E_TIMEOUT,
// OV_E_LOCK or a handle error (OV_E_INVALID_PARAM, OV_E_BAD_TAG,
// OV_E_FAILED).
u32 UnixMutexLock(MutexHandle* pHandle, u32 u4Ms);
// Unlocks one level. OV_E_ACCESS when this thread does not hold the named
// mutex through this handle.
u32 UnixMutexUnlock(MutexHandle* pHandle);
// Closes and frees the handle (the last user of a name removes its file).
// On failure the handle stays valid. Closing does not unlock.
u32 UnixMutexClose(MutexHandle* pHandle);
// *pu4Created receives 1 when the handle's create made the named mutex.
u32 UnixMutexIsCreated(MutexHandle* pHandle, u32* pu4Created);

// The front the rest of the library calls. The Ex forms refuse a flag
// other than 0 with OV_E_NOT_SUPPORTED.
u32 OvMutexCreate(const char* pszName, u32* pu4Created, MutexHandle** ppHandle);
u32 OvMutexCreateEx(u32 u4Flag, const char* pszName, u32* pu4Created, MutexHandle** ppHandle);
u32 OvMutexCreateSimple(const char* pszName, MutexHandle** ppHandle);
u32 OvMutexOpen(const char* pszName, MutexHandle** ppHandle);
u32 OvMutexOpenEx(u32 u4Flag, const char* pszName, MutexHandle** ppHandle);
u32 OvMutexLock(MutexHandle* pHandle, u32 u4Ms);
u32 OvMutexUnlock(MutexHandle* pHandle);
u32 OvMutexClose(MutexHandle* pHandle);

#endif
