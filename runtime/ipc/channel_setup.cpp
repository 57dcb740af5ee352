// The objects that make up a channel, their release, and the server's
// heartbeat thread.
#include <cstdint>
#include <cstring>

#include "ovcommon/runtime/event.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/sharemem.h"
#include "ovcommon/runtime/sys.h"
#include "ovcommon/runtime/thread.h"
#include "runtime/ipc/channel_object.h"

namespace {

constexpr u32 kHeartbeatPeriodMs = 10;
// How long a new server waits for its heartbeat thread to mark itself
// running; a stop asked before that would be overwritten by the mark.
constexpr u32 kHeartbeatStartMs = 1000;

// The channel name and the longest suffix below.
constexpr u32 kObjectNameCch = OV_CHANNEL_NAME_CCH + 32;

void CloseLogged(u32 u4Result) {
  if (u4Result != OV_OK) OV_LOG_RESULT(u4Result);
}

// Creates or opens the event "<name><suffix>".
u32 CreateEvent(u32 u4Flag, const char* pszName, const char* pszSuffix, EventHandle** ppEvent) {
  char szObject[kObjectNameCch];
  if (!OvStrPrintf(szObject, sizeof(szObject), "%s%s", pszName, pszSuffix)) return OV_E_LENGTH;
  u32 u4Created = 0;
  return OvEventCreateEx(u4Flag, szObject, &u4Created, ppEvent);
}

}  // namespace

Channel::~Channel() {
  if (!bKeepObjects) ReleaseConnInfo(&info);
}

u64 ChannelHandleOf(const ConnInfo& info) { return static_cast<u64>(reinterpret_cast<uintptr_t>(info.pShm)); }

u32 CreateChannelObjects(const ConnectDescriptor* pDesc, u32 u4Flag, void* pvReserved, ConnInfo* pInfo,
                         u32 u4IsServer) {
  if (pDesc == nullptr || pInfo == nullptr) return OV_E_INVALID_PARAM;
  // The name comes from the caller's record: it must end inside its field.
  if (memchr(pDesc->szName, 0, sizeof(pDesc->szName)) == nullptr) return OV_E_INVALID_PARAM;
  if (pDesc->szName[0] == '\0') return OV_E_FAILED;
  const char* pszName = pDesc->szName;

  ConnInfo info{};
  u32 u4Result = OV_OK;
  if (u4IsServer != 0) {
    const u64 u8Size = static_cast<u64>(pDesc->u4Capacity) + OV_CHANNEL_HEADER_SIZE;
    if (u8Size > UINT32_MAX) return OV_E_LENGTH;
    u4Result = OvShareMemCreateEx(pvReserved, u4Flag, pszName, static_cast<u32>(u8Size), &info.pShm);
  } else {
    u4Result = OvShareMemOpen(u4Flag, pszName, &info.pShm);
  }
  if (u4Result != OV_OK) return u4Result;

  char szMutex[kObjectNameCch];
  u32 u4Created = 0;
  if (!OvStrPrintf(szMutex, sizeof(szMutex), "%s%s", pszName, "_Mutex_Communication")) {
    u4Result = OV_E_LENGTH;
  } else {
    u4Result = OvMutexCreateEx(u4Flag, szMutex, &u4Created, &info.pMutex);
  }
  if (u4Result == OV_OK) u4Result = CreateEvent(u4Flag, pszName, "_Event_Request", &info.pRequest);
  if (u4Result == OV_OK) u4Result = CreateEvent(u4Flag, pszName, "_Event_Response", &info.pResponse);
  if (u4Result == OV_OK) u4Result = CreateEvent(u4Flag, pszName, "_Event_Connected", &info.pConnected);
  if (u4Result != OV_OK) {
    ReleaseConnInfo(&info);
    return u4Result;
  }

  OvMemCpy(info.szName, sizeof(info.szName), pszName, strlen(pszName) + 1);
  info.u4RefCount = 1;
  info.u4Server = u4IsServer != 0 ? 1 : 0;
  *pInfo = info;
  return OV_OK;
}

u32 ReleaseConnInfo(ConnInfo* pInfo) {
  if (pInfo == nullptr) return OV_OK;
  NoCancel noCancel;
  // The heartbeat uses the connected event, so it ends before anything closes.
  if (pInfo->pHeartbeat != nullptr) OvThreadEnd(pInfo->pHeartbeat);
  if (pInfo->pShm != nullptr) CloseLogged(UnixShmClose(pInfo->pShm));
  if (pInfo->pRequest != nullptr) CloseLogged(UnixEventClose(pInfo->pRequest));
  if (pInfo->pResponse != nullptr) CloseLogged(UnixEventClose(pInfo->pResponse));
  if (pInfo->pConnected != nullptr) CloseLogged(UnixEventClose(pInfo->pConnected));
  if (pInfo->pMutex != nullptr) CloseLogged(UnixMutexClose(pInfo->pMutex));
  *pInfo = ConnInfo{};
  return OV_OK;
}

void* HeartbeatThread(void* pvArgs) {
  HeartbeatArgs* pArgs = static_cast<HeartbeatArgs*>(pvArgs);
  if (pArgs == nullptr) return reinterpret_cast<void*>(uintptr_t{OV_E_INVALID_PARAM});
  EventHandle* pConnected = pArgs->pConnected;
  ThreadHandle* pSelf = *pArgs->ppThread;
  OvBufFreeT(&pArgs);

  OvThreadSetState(pSelf, OV_THREAD_RUNNING);
  while (OvThreadShouldStop(pSelf) == 0) {
    const u32 u4Result = UnixEventSet(pConnected);
    if (u4Result != OV_OK) return reinterpret_cast<void*>(uintptr_t{u4Result});
    OvSleep(kHeartbeatPeriodMs);
  }
  return nullptr;
}

u32 StartHeartbeat(ConnInfo* pInfo) {
  HeartbeatArgs* pArgs = nullptr;
  u32 u4Result = OvBufAllocT(&pArgs, nullptr, sizeof(*pArgs));
  if (u4Result != OV_OK) return u4Result;
  pArgs->pConnected = pInfo->pConnected;
  // OvThreadBegin fills the slot before the thread runs; the thread reads
  // it there, so neither side reads the argument block after the other
  // may have freed it.
  pArgs->ppThread = &pInfo->pHeartbeat;
  u4Result = OvThreadBegin(HeartbeatThread, pArgs, &pInfo->pHeartbeat);
  if (u4Result != OV_OK) {
    OvBufFreeT(&pArgs);
    return u4Result;
  }
  for (u32 u4Waited = 0; u4Waited < kHeartbeatStartMs; ++u4Waited) {
    if (OvThreadGetState(pInfo->pHeartbeat) != OV_THREAD_STARTED) break;
    OvSleep(1);
  }
  return OV_OK;
}
