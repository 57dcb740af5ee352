// Named shared memory: a block mapped by every process that uses the name,
// kept in a reference-counted file of the IPC directory, with the file's
// cross-process lock as its lock.
#ifndef OVCOMMON_RUNTIME_SHAREMEM_H
#define OVCOMMON_RUNTIME_SHAREMEM_H

#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_SHM_MAGIC = 0x5353484D,
};

// Owned by the caller from create or open to close.
struct ShareMemHandle {
  u32 u4Magic;
  void* pvAddress;            // the mapping, record size bytes from offset 0
  FileRefRecord* pRecord;     // the "shm." file
  FileRefLockState lockState;
};

// u4Size > 0 creates the block (zeroed) or joins it; 0 opens a block that
// some process holds. Within a process the first open fixes the size.
// Returns 0, OV_E_NO_MEMORY, OV_E_INVALID_PARAM, OV_E_CREATE (create) or
// OV_E_NOT_FOUND (open).
u32 UnixShmCreate(const char* pszName, u32 u4Size, ShareMemHandle** ppHandle);
// Releases the file and the mapping and frees the handle; on failure the
// handle stays valid.
u32 UnixShmClose(ShareMemHandle* pHandle);
u32 UnixShmGetAddress(ShareMemHandle* pHandle, void** ppvAddress);
u32 UnixShmGetSize(ShareMemHandle* pHandle, u32* pu4Size);
// Copies in or out at u4Offset without taking the lock; OV_E_NO_MEMORY when
// the range passes the end of the block.
u32 UnixShmWrite(ShareMemHandle* pHandle, u32 u4Offset, const void* pvSrc, u32 u4Length);
u32 UnixShmRead(ShareMemHandle* pHandle, u32 u4Offset, void* pvDest, u32 u4Length);
// The block's lock, recursive per handle and thread.
u32 UnixShmLock(ShareMemHandle* pHandle, u32 u4Ms);
u32 UnixShmUnlock(ShareMemHandle* pHandle);

// The front the rest of the library calls. The Ex forms refuse a flag other
// than 0 with OV_E_NOT_SUPPORTED; pvReserved is not read.
u32 OvShareMemCreate(const char* pszName, u32 u4Size, ShareMemHandle** ppHandle);
u32 OvShareMemCreateEx(void* pvReserved, u32 u4Flag, const char* pszName, u32 u4Size,
                       ShareMemHandle** ppHandle);
u32 OvShareMemOpen(u32 u4Flag, const char* pszName, ShareMemHandle** ppHandle);
u32 OvShareMemClose(ShareMemHandle* pHandle);
u32 OvShareMemLock(ShareMemHandle* pHandle);
u32 OvShareMemLockTimeout(ShareMemHandle* pHandle, u32 u4Ms);
u32 OvShareMemUnlock(ShareMemHandle* pHandle);
// Write and read under the lock (they nest in an outer lock of the same
// handle on the same thread).
u32 OvShareMemWrite(ShareMemHandle* pHandle, u32 u4Offset, const void* pvSrc, u32 u4Length);
u32 OvShareMemRead(ShareMemHandle* pHandle, u32 u4Offset, void* pvDest, u32 u4Length);
u32 OvShareMemGetSize(ShareMemHandle* pHandle, u32* pu4Size);
u32 OvShareMemGetAddress(ShareMemHandle* pHandle, void** ppvAddress);

#endif
