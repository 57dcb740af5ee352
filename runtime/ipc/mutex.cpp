#include "ovcommon/runtime/mutex.h"

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "runtime/ipc/fileref.h"

namespace {

constexpr u32 kMutexFileSize = 3;  // the three lock bytes

u32 CheckHandle(const MutexHandle* pHandle) {
  if (pHandle == nullptr) return OV_E_INVALID_PARAM;
  if (pHandle->u4Magic != OV_MUTEX_MAGIC) return OV_E_BAD_TAG;
  if (pHandle->bUnnamed ? pHandle->pLocal == nullptr : pHandle->pRecord == nullptr)
    return OV_E_FAILED;
  return OV_OK;
}

MutexHandle* NewHandle() {
  MutexHandle* pHandle = nullptr;
  if (OvBufAllocT(&pHandle, nullptr, sizeof(*pHandle)) != OV_OK) return nullptr;
  pHandle->u4Magic = OV_MUTEX_MAGIC;
  return pHandle;
}

void FreeHandle(MutexHandle* pHandle) {
  OvMemZero(pHandle, sizeof(*pHandle));
  OvBufFreeT(&pHandle);
}

}  // namespace

u32 UnixMutexCreate(const char* pszName, u32* pu4Created, MutexHandle** ppHandle) {
  if (pu4Created == nullptr || ppHandle == nullptr) return OV_E_INVALID_PARAM;
  MutexHandle* pHandle = NewHandle();
  if (pHandle == nullptr) return OV_E_INVALID_PARAM;
  if (pszName != nullptr && pszName[0] != 0) {
    char path[OV_IPC_PATH_CCH];
    if (BuildIpcPath(pszName, OV_IPC_FILE_MUTEX, path, sizeof(path)) == nullptr) {
      FreeHandle(pHandle);
      return OV_E_INVALID_PARAM;
    }
    pHandle->pRecord = FileRefOpen(path, kMutexFileSize, 0, &pHandle->u4Created);
    if (pHandle->pRecord == nullptr) {
      FreeHandle(pHandle);
      return OV_E_CREATE;
    }
  } else {
    pHandle->pLocal = LocalMutexCreate();
    if (pHandle->pLocal == nullptr) {
      FreeHandle(pHandle);
      return OV_E_CREATE;
    }
    pHandle->bUnnamed = 1;
  }
  *pu4Created = pHandle->u4Created;
  *ppHandle = pHandle;
  return OV_OK;
}

u32 UnixMutexOpen(const char* pszName, MutexHandle** ppHandle) {
  if (ppHandle == nullptr) return OV_E_INVALID_PARAM;
  char path[OV_IPC_PATH_CCH];
  if (BuildIpcPath(pszName, OV_IPC_FILE_MUTEX, path, sizeof(path)) == nullptr)
    return OV_E_INVALID_PARAM;
  MutexHandle* pHandle = NewHandle();
  if (pHandle == nullptr) return OV_E_INVALID_PARAM;
  u32 u4Created = 0;
  pHandle->pRecord = FileRefOpen(path, 0, 0, &u4Created);
  if (pHandle->pRecord == nullptr) {
    FreeHandle(pHandle);
    return OV_E_NOT_FOUND;
  }
  *ppHandle = pHandle;
  return OV_OK;
}

u32 UnixMutexLock(MutexHandle* pHandle, u32 u4Ms) {
  u32 rc = CheckHandle(pHandle);
  if (rc != OV_OK) return rc;
  if (pHandle->bUnnamed) return LocalMutexLock(pHandle->pLocal, u4Ms);
  rc = FileRefMutexLock(pHandle->pRecord, &pHandle->lockState, u4Ms);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 UnixMutexUnlock(MutexHandle* pHandle) {
  u32 rc = CheckHandle(pHandle);
  if (rc != OV_OK) return rc;
  if (pHandle->bUnnamed) return LocalMutexUnlock(pHandle->pLocal);
  rc = FileRefMutexUnlock(pHandle->pRecord, &pHandle->lockState);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 UnixMutexClose(MutexHandle* pHandle) {
  const u32 check = CheckHandle(pHandle);
  if (check != OV_OK) return check;
  const u32 rc = pHandle->bUnnamed ? LocalMutexFree(&pHandle->pLocal)
                                   : FileRefRelease(pHandle->pRecord);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  FreeHandle(pHandle);
  return OV_OK;
}

u32 UnixMutexIsCreated(MutexHandle* pHandle, u32* pu4Created) {
  const u32 rc = CheckHandle(pHandle);
  if (rc != OV_OK) return rc;
  if (pu4Created == nullptr) return OV_E_INVALID_PARAM;
  *pu4Created = pHandle->u4Created ? 1 : 0;
  return OV_OK;
}

u32 OvMutexCreate(const char* pszName, u32* pu4Created, MutexHandle** ppHandle) {
  return UnixMutexCreate(pszName, pu4Created, ppHandle);
}

u32 OvMutexCreateEx(u32 u4Flag, const char* pszName, u32* pu4Created, MutexHandle** ppHandle) {
  if (u4Flag != 0) return OV_E_NOT_SUPPORTED;
  return UnixMutexCreate(pszName, pu4Created, ppHandle);
}

u32 OvMutexCreateSimple(const char* pszName, MutexHandle** ppHandle) {
  u32 u4Created = 0;
  return UnixMutexCreate(pszName, &u4Created, ppHandle);
}

u32 OvMutexOpen(const char* pszName, MutexHandle** ppHandle) {
  return UnixMutexOpen(pszName, ppHandle);
}

u32 OvMutexOpenEx(u32 u4Flag, const char* pszName, MutexHandle** ppHandle) {
  if (u4Flag != 0) return OV_E_NOT_SUPPORTED;
  return UnixMutexOpen(pszName, ppHandle);
}

u32 OvMutexLock(MutexHandle* pHandle, u32 u4Ms) { return UnixMutexLock(pHandle, u4Ms); }
u32 OvMutexUnlock(MutexHandle* pHandle) { return UnixMutexUnlock(pHandle); }
u32 OvMutexClose(MutexHandle* pHandle) { return UnixMutexClose(pHandle); }
