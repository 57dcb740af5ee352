#include "ovcommon/runtime/sharemem.h"

#include <sys/mman.h>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "runtime/ipc/fileref.h"

namespace {

bool Valid(const ShareMemHandle* pHandle) {
  return pHandle != nullptr && pHandle->u4Magic == OV_SHM_MAGIC && pHandle->pRecord != nullptr &&
         pHandle->pvAddress != nullptr;
}

// The range [u4Offset, u4Offset + u4Length) lies inside the block.
u32 CheckRange(const ShareMemHandle* pHandle, u32 u4Offset, const void* pv, u32 u4Length) {
  if (!Valid(pHandle)) return OV_E_INVALID_PARAM;
  if (u4Length == 0) return OV_OK;
  if (pv == nullptr) return OV_E_INVALID_PARAM;
  if (static_cast<u64>(u4Offset) + u4Length > pHandle->pRecord->u4Size) return OV_E_NO_MEMORY;
  return OV_OK;
}

}  // namespace

// Runs fn under the block's lock; its code is returned, the unlock's is not.
template <typename Fn>
static u32 UnderLock(ShareMemHandle* pHandle, Fn fn) {
  u32 rc = UnixShmLock(pHandle, OV_SHARED_LOCK_WAIT_MS);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  rc = fn();
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  UnixShmUnlock(pHandle);
  return rc;
}

u32 UnixShmCreate(const char* pszName, u32 u4Size, ShareMemHandle** ppHandle) {
  if (ppHandle == nullptr) return OV_E_INVALID_PARAM;
  char path[OV_IPC_PATH_CCH];
  if (BuildIpcPath(pszName, OV_IPC_FILE_SHM, path, sizeof(path)) == nullptr)
    return OV_E_INVALID_PARAM;
  ShareMemHandle* pHandle = nullptr;
  if (OvBufAllocT(&pHandle, nullptr, sizeof(*pHandle)) != OV_OK) return OV_E_NO_MEMORY;
  u32 u4Created = 0;
  pHandle->pRecord = FileRefOpen(path, u4Size, 1, &u4Created);
  if (pHandle->pRecord == nullptr) {
    OvBufFreeT(&pHandle);
    return u4Size > 0 ? OV_E_CREATE : OV_E_NOT_FOUND;
  }
  void* pv = mmap(nullptr, pHandle->pRecord->u4Size, PROT_READ | PROT_WRITE, MAP_SHARED,
                  pHandle->pRecord->fd, 0);
  if (pv == MAP_FAILED) {
    FileRefRelease(pHandle->pRecord);
    OvBufFreeT(&pHandle);
    return OV_E_CREATE;
  }
  pHandle->pvAddress = pv;
  pHandle->u4Magic = OV_SHM_MAGIC;
  *ppHandle = pHandle;
  return OV_OK;
}

u32 UnixShmClose(ShareMemHandle* pHandle) {
  if (!Valid(pHandle)) return OV_E_INVALID_PARAM;
  const u32 u4Size = pHandle->pRecord->u4Size;
  const u32 rc = FileRefRelease(pHandle->pRecord);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (u4Size > 0) munmap(pHandle->pvAddress, u4Size);
  OvMemZero(pHandle, sizeof(*pHandle));
  OvBufFreeT(&pHandle);
  return OV_OK;
}

u32 UnixShmGetAddress(ShareMemHandle* pHandle, void** ppvAddress) {
  if (!Valid(pHandle) || ppvAddress == nullptr) return OV_E_INVALID_PARAM;
  *ppvAddress = pHandle->pvAddress;
  return OV_OK;
}

u32 UnixShmGetSize(ShareMemHandle* pHandle, u32* pu4Size) {
  if (!Valid(pHandle) || pu4Size == nullptr) return OV_E_INVALID_PARAM;
  *pu4Size = pHandle->pRecord->u4Size;
  return OV_OK;
}

u32 UnixShmWrite(ShareMemHandle* pHandle, u32 u4Offset, const void* pvSrc, u32 u4Length) {
  const u32 rc = CheckRange(pHandle, u4Offset, pvSrc, u4Length);
  if (rc != OV_OK || u4Length == 0) return rc;
  return OvMemCpy(static_cast<u8*>(pHandle->pvAddress) + u4Offset, u4Length, pvSrc, u4Length);
}

u32 UnixShmRead(ShareMemHandle* pHandle, u32 u4Offset, void* pvDest, u32 u4Length) {
  const u32 rc = CheckRange(pHandle, u4Offset, pvDest, u4Length);
  if (rc != OV_OK || u4Length == 0) return rc;
  return OvMemCpy(pvDest, u4Length, static_cast<const u8*>(pHandle->pvAddress) + u4Offset,
                  u4Length);
}

u32 UnixShmLock(ShareMemHandle* pHandle, u32 u4Ms) {
  if (!Valid(pHandle)) return OV_E_INVALID_PARAM;
  const u32 rc = FileRefMutexLock(pHandle->pRecord, &pHandle->lockState, u4Ms);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 UnixShmUnlock(ShareMemHandle* pHandle) {
  if (!Valid(pHandle)) return OV_E_INVALID_PARAM;
  const u32 rc = FileRefMutexUnlock(pHandle->pRecord, &pHandle->lockState);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvShareMemCreate(const char* pszName, u32 u4Size, ShareMemHandle** ppHandle) {
  return UnixShmCreate(pszName, u4Size, ppHandle);
}

u32 OvShareMemCreateEx(void* /*pvReserved*/, u32 u4Flag, const char* pszName, u32 u4Size,
                       ShareMemHandle** ppHandle) {
  if (u4Flag != 0) return OV_E_NOT_SUPPORTED;
  return UnixShmCreate(pszName, u4Size, ppHandle);
}

u32 OvShareMemOpen(u32 u4Flag, const char* pszName, ShareMemHandle** ppHandle) {
  return OvShareMemCreateEx(nullptr, u4Flag, pszName, 0, ppHandle);
}

u32 OvShareMemClose(ShareMemHandle* pHandle) { return UnixShmClose(pHandle); }
u32 OvShareMemLock(ShareMemHandle* pHandle) { return UnixShmLock(pHandle, OV_WAIT_INFINITE); }
u32 OvShareMemLockTimeout(ShareMemHandle* pHandle, u32 u4Ms) { return UnixShmLock(pHandle, u4Ms); }
u32 OvShareMemUnlock(ShareMemHandle* pHandle) { return UnixShmUnlock(pHandle); }

u32 OvShareMemWrite(ShareMemHandle* pHandle, u32 u4Offset, const void* pvSrc, u32 u4Length) {
  return UnderLock(pHandle, [&] { return UnixShmWrite(pHandle, u4Offset, pvSrc, u4Length); });
}

u32 OvShareMemRead(ShareMemHandle* pHandle, u32 u4Offset, void* pvDest, u32 u4Length) {
  return UnderLock(pHandle, [&] { return UnixShmRead(pHandle, u4Offset, pvDest, u4Length); });
}

u32 OvShareMemGetSize(ShareMemHandle* pHandle, u32* pu4Size) {
  return UnixShmGetSize(pHandle, pu4Size);
}

u32 OvShareMemGetAddress(ShareMemHandle* pHandle, void** ppvAddress) {
  return UnixShmGetAddress(pHandle, ppvAddress);
}
