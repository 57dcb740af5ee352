// A second copy of the library in the test process, reached through dlsym.
#include "ovcommon.h"
#include "runtime/ipc/registry.h"

// Forwards the registry and mutex calls unchanged under unmangled names with default visibility,
// so a lookup by plain string finds them even if the rest of the module hides its symbols; handles
// and return codes pass straight through.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void* CopyRegistry(u8 bCreate) { return FileRefRegistryGet(bCreate); }
EXPORT u32 CopyInit() { return FileRefInit(); }
EXPORT u32 CopyUninit() { return FileRefUninit(); }
EXPORT u32 CopyMutexCreate(const char* pszName, u32* pu4Created, MutexHandle** ppHandle) {
  return OvMutexCreate(pszName, pu4Created, ppHandle);
}
EXPORT u32 CopyMutexLock(MutexHandle* pHandle, u32 u4Ms) { return OvMutexLock(pHandle, u4Ms); }
EXPORT u32 CopyMutexUnlock(MutexHandle* pHandle) { return OvMutexUnlock(pHandle); }
EXPORT u32 CopyMutexClose(MutexHandle* pHandle) { return OvMutexClose(pHandle); }
