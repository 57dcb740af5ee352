// The public channel operations: connect, request and reply, notify, wait,
// heartbeat tests and disconnect.
#include <cxxabi.h>

#include <cstring>

#include "ovcommon/runtime/event.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/sharemem.h"
#include "ovcommon/runtime/sys.h"
#include "runtime/ipc/channel_object.h"

namespace {

constexpr u32 kListenWaitMs = 20;
constexpr u32 kHeartbeatTestMs = 500;
constexpr u32 kResponseWaitMs = 500;
constexpr u32 kSignalPollMs = 10;
constexpr u32 kRequestWord2 = 2;

typedef u32 (*OperationBody)(COvShmCommunication& comm, const void* pvBody);

// Runs one public operation: no exception leaves it. A thread cancellation
// unwinds as an exception too; it must go on, or the process aborts. Its
// exception has no C++ object, so the catch binds a null reference, which
// the sanitizer's null check would take for a fault.
__attribute__((no_sanitize("null"))) u32 RunOperation(const char* pszName, OperationBody pfnBody,
                                                      const void* pvBody) {
  try {
    COvShmCommunication* pComm = OvCommInstance();
    if (pComm == nullptr) return OV_E_NOT_INITIALISED;
    return pfnBody(*pComm, pvBody);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    OV_LOG(OV_LOG_ERROR, "%s catch exception!!!", pszName);
    return OV_E_EXCEPTION;
  }
}

template <typename Body>
u32 Guarded(const char* pszName, const Body& body) {
  return RunOperation(
      pszName, [](COvShmCommunication& comm, const void* pv) -> u32 { return (*static_cast<const Body*>(pv))(comm); },
      &body);
}

// Holds a lock for a scope; releases it also on a cancellation's unwind.
template <typename Handle, u32 (*Unlock)(Handle*)>
class Held {
 public:
  explicit Held(Handle* pHandle) : m_pHandle(pHandle) {}
  ~Held() {
    NoCancel noCancel;
    Unlock(m_pHandle);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Handle* m_pHandle;
};
using HeldBlock = Held<ShareMemHandle, OvShareMemUnlock>;
using HeldMutex = Held<MutexHandle, OvMutexUnlock>;

u32 DescriptorFlag(const ConnectDescriptor& desc) {
  return desc.u4Kind == OV_CHANNEL_DESC_EXTENDED ? desc.u4Flag : 0;
}

void* DescriptorExtension(const ConnectDescriptor& desc) {
  return desc.u4Kind == OV_CHANNEL_DESC_EXTENDED ? const_cast<u8*>(desc.extension) : nullptr;
}

// The descriptor's name, or NULL when it is not terminated inside its field.
const char* DescriptorName(const ConnectDescriptor& desc) {
  return memchr(desc.szName, 0, sizeof(desc.szName)) != nullptr ? desc.szName : nullptr;
}

bool FitsBlock(ShareMemHandle* pShm, u32 u4DataLen) {
  u32 u4Size = 0;
  if (OvShareMemGetSize(pShm, &u4Size) != OV_OK) return false;
  return static_cast<u64>(u4DataLen) + OV_CHANNEL_HEADER_SIZE <= u4Size;
}

// Resets the connected event and waits for the next beat.
u32 HeartbeatTest(const ConnInfo& info, u32* pu4Connected) {
  *pu4Connected = 0;
  u32 u4Result = UnixEventReset(info.pConnected);
  if (u4Result == OV_OK) u4Result = UnixEventWait(info.pConnected, kHeartbeatTestMs);
  if (u4Result == OV_OK) *pu4Connected = 1;
  return u4Result;
}

u32 WriteRequest(const ConnInfo& info, const void* pvData, u32 u4DataLen) {
  ChannelHeader header{};
  header.u4Kind = OV_CHANNEL_REQUEST;
  header.u4Word2 = kRequestWord2;
  header.u4DataLen = u4DataLen;
  header.u4DataOffset = OV_CHANNEL_HEADER_SIZE;
  u32 u4Result = OvShareMemLock(info.pShm);
  if (u4Result != OV_OK) return u4Result;
  HeldBlock held(info.pShm);
  u4Result = OvShareMemWrite(info.pShm, 0, &header, sizeof(header));
  if (u4Result == OV_OK) u4Result = OvShareMemWrite(info.pShm, OV_CHANNEL_HEADER_SIZE, pvData, u4DataLen);
  return u4Result;
}

// Reads the header, then data of at most u4Cap bytes from where the header
// says, all under one block lock. The header comes from another process,
// so the block's bounds check in OvShareMemRead guards the copy.
u32 ReadMessage(const ConnInfo& info, bool bFromHeaderOffset, void* pvBuf, u32 u4Cap, u32* pu4DataLen) {
  u32 u4Result = OvShareMemLock(info.pShm);
  if (u4Result != OV_OK) return u4Result;
  HeldBlock held(info.pShm);
  ChannelHeader header{};
  u4Result = OvShareMemRead(info.pShm, 0, &header, sizeof(header));
  if (u4Result != OV_OK) return u4Result;
  if (header.u4DataLen > u4Cap) return OV_E_BUFFER_TOO_SMALL;
  if (header.u4DataLen != 0) {
    if (pvBuf == nullptr) return OV_E_INVALID_PARAM;
    const u32 u4Offset = bFromHeaderOffset ? header.u4DataOffset : OV_CHANNEL_HEADER_SIZE;
    u4Result = OvShareMemRead(info.pShm, u4Offset, pvBuf, header.u4DataLen);
    if (u4Result != OV_OK) return u4Result;
  }
  if (pu4DataLen != nullptr) *pu4DataLen = header.u4DataLen;
  return OV_OK;
}

u32 ConnectAsServer(COvShmCommunication& comm, const ConnectDescriptor* pDesc, u64* pu8Handle) {
  if (pDesc == nullptr || pu8Handle == nullptr) return OV_E_INVALID_PARAM;
  const char* pszName = DescriptorName(*pDesc);
  if (pszName == nullptr) return OV_E_INVALID_PARAM;
  u64 u8Handle = 0;
  if (comm.FindByName(pszName, &u8Handle) != nullptr) {
    *pu8Handle = u8Handle;
    return OV_OK;
  }
  // Until it is stored, the new channel closes itself on every way out.
  ChannelRef channel = std::make_shared<Channel>();
  u32 u4Result = CreateChannelObjects(pDesc, DescriptorFlag(*pDesc), DescriptorExtension(*pDesc), &channel->info, 1);
  if (u4Result != OV_OK) return u4Result;
  // Started before the channel is visible, so no other thread sees it half made.
  u4Result = StartHeartbeat(&channel->info);
  if (u4Result != OV_OK) return u4Result;
  if (comm.AddConnection(channel, false, &u8Handle) == nullptr) return OV_E_PEER_GONE;
  *pu8Handle = u8Handle;
  return OV_OK;
}

u32 Connect(COvShmCommunication& comm, const ConnectDescriptor* pDesc, u32 u4Ms, u64* pu8Handle) {
  if (pDesc == nullptr || pu8Handle == nullptr) return OV_E_INVALID_PARAM;
  const char* pszName = DescriptorName(*pDesc);
  if (pszName == nullptr) return OV_E_INVALID_PARAM;
  u64 u8Handle = 0;
  // A channel already open here is counted at once, so no disconnect in
  // another thread can close it while this call waits for its heartbeat.
  ChannelRef channel = comm.AddReference(pszName, &u8Handle);
  const bool bNew = channel == nullptr;
  if (bNew) {
    channel = std::make_shared<Channel>();
    const u32 u4Result = CreateChannelObjects(pDesc, DescriptorFlag(*pDesc), nullptr, &channel->info, 0);
    if (u4Result != OV_OK) return u4Result;
  }
  u32 u4Result = UnixEventReset(channel->info.pConnected);
  if (u4Result == OV_OK) u4Result = UnixEventWait(channel->info.pConnected, u4Ms);
  if (u4Result != OV_OK) {
    // Only this call's own reference goes; the earlier opens keep theirs.
    if (!bNew) comm.DropReference(u8Handle);
    return u4Result;
  }
  if (bNew && comm.AddConnection(channel, true, &u8Handle) == nullptr) return OV_E_PEER_GONE;
  *pu8Handle = u8Handle;
  return OV_OK;
}

u32 Commit(COvShmCommunication& comm, u64 u8Handle, const void* pvData, u32 u4DataLen, void* pvReply,
           u32 u4ReplyCap) {
  // Also with a length: a missing request must not leave a header behind.
  if (pvData == nullptr) return OV_E_INVALID_PARAM;
  const ChannelRef channel = comm.FindByHandle(u8Handle);
  if (channel == nullptr) return OV_E_PEER_GONE;
  const ConnInfo& info = channel->info;
  if (!FitsBlock(info.pShm, u4DataLen)) return OV_E_LENGTH;

  u32 u4Result = OvMutexLock(info.pMutex, OV_SHARED_LOCK_WAIT_MS);
  if (u4Result != OV_OK) {
    OV_LOG_RESULT(u4Result);
    return u4Result;
  }
  HeldMutex held(info.pMutex);
  u4Result = WriteRequest(info, pvData, u4DataLen);
  if (u4Result != OV_OK) return u4Result;
  u4Result = UnixEventReset(info.pResponse);
  if (u4Result == OV_OK) u4Result = UnixEventSet(info.pRequest);
  if (u4Result != OV_OK) return u4Result;

  // The reply is awaited first and the heartbeat tested only when none came,
  // so a live server's reply is not delayed by a heartbeat wait.
  for (;;) {
    // The wait has no end while the server beats, so it must be cancellable.
    pthread_testcancel();
    if (UnixEventWait(info.pResponse, kResponseWaitMs) == OV_OK) break;
    u32 u4Connected = 0;
    if (HeartbeatTest(info, &u4Connected) != OV_OK) return OV_E_PEER_GONE;
  }
  if (pvReply == nullptr) return OV_OK;
  return COvShmCommunication::InnerReadResponse(info, pvReply, u4ReplyCap);
}

u32 Listen(COvShmCommunication& comm, u64 u8Handle, void* pvBuf, u32* pu4Len) {
  if (pu4Len == nullptr) return OV_E_INVALID_PARAM;
  const ChannelRef channel = comm.FindByHandle(u8Handle);
  if (channel == nullptr) return OV_E_PEER_GONE;
  const ConnInfo& info = channel->info;
  u32 u4Result = UnixEventWait(info.pRequest, kListenWaitMs);
  if (u4Result != OV_OK) return u4Result;
  // The request counts as taken from here on, whatever follows.
  u4Result = UnixEventReset(info.pRequest);
  if (u4Result != OV_OK) return u4Result;
  u32 u4DataLen = 0;
  u4Result = ReadMessage(info, false, pvBuf, *pu4Len, &u4DataLen);
  if (u4Result == OV_OK) *pu4Len = u4DataLen;
  return u4Result;
}

u32 IsConnected(COvShmCommunication& comm, u64 u8Handle, u32* pu4Connected) {
  if (pu4Connected == nullptr) return OV_E_INVALID_PARAM;
  *pu4Connected = 0;
  const ChannelRef channel = comm.FindByHandle(u8Handle);
  if (channel == nullptr) return OV_E_PEER_GONE;
  return HeartbeatTest(channel->info, pu4Connected);
}

}  // namespace

u32 COvShmCommunication::InnerNotify(const ConnInfo& info, const NotifyMessage* pMsg) {
  ChannelHeader header{};
  header.u4Kind = OV_CHANNEL_REPLY;
  header.u4Code = pMsg->u4Code;
  u32 u4Result = OvShareMemLock(info.pShm);
  if (u4Result != OV_OK) return u4Result;
  {
    HeldBlock held(info.pShm);
    if (pMsg->pvData != nullptr && pMsg->u4DataLen != 0) {
      if (FitsBlock(info.pShm, pMsg->u4DataLen)) {
        u4Result = OvShareMemWrite(info.pShm, OV_CHANNEL_HEADER_SIZE, pMsg->pvData, pMsg->u4DataLen);
        if (u4Result != OV_OK) return u4Result;
        header.u4DataLen = pMsg->u4DataLen;
        header.u4DataOffset = OV_CHANNEL_HEADER_SIZE;
      } else {
        OV_LOG(OV_LOG_ERROR, "COvShmCommunication::InnerNotify()->data size too big!");
      }
    }
    u4Result = OvShareMemWrite(info.pShm, 0, &header, sizeof(header));
    if (u4Result != OV_OK) return u4Result;
  }
  return UnixEventSet(info.pResponse);
}

u32 COvShmCommunication::InnerReadResponse(const ConnInfo& info, void* pvBuf, u32 u4Cap) {
  return ReadMessage(info, true, pvBuf, u4Cap, nullptr);
}

u32 COvShmCommunication::InnerWaitForSignal(const ConnInfo& info, u32 u4Ms, void* pvBuf, u32 u4Cap) {
  const u64 u8Start = OvGetTickCount64();
  for (;;) {
    pthread_testcancel();  // waits without limit must stay cancellable
    if (OvGetTickCount64() - u8Start > u4Ms) return OV_E_TIMEOUT;
    const u32 u4Result = UnixEventWait(info.pResponse, kSignalPollMs);
    if (u4Result == OV_OK) break;
    // A broken event would fail at once, every time: give up rather than spin.
    if (u4Result != OV_E_TIMEOUT) return u4Result;
  }
  u32 u4Result = UnixEventReset(info.pResponse);
  if (u4Result != OV_OK) return u4Result;
  if (pvBuf == nullptr) return OV_OK;
  return ReadMessage(info, true, pvBuf, u4Cap, nullptr);
}

u32 OvCommConnectAsServer(const ConnectDescriptor* pDesc, u64* pu8Handle) {
  return Guarded("OvCommConnectAsServer", [&](COvShmCommunication& comm) -> u32 {
    return ConnectAsServer(comm, pDesc, pu8Handle);
  });
}

u32 OvCommConnect(const ConnectDescriptor* pDesc, u32 u4Ms, u64* pu8Handle) {
  return Guarded("OvCommConnect", [&](COvShmCommunication& comm) -> u32 { return Connect(comm, pDesc, u4Ms, pu8Handle); });
}

u32 OvCommCommit(u64 u8Handle, const void* pvData, u32 u4DataLen, void* pvReply, u32 u4ReplyCap) {
  return Guarded("OvCommCommit", [&](COvShmCommunication& comm) -> u32 {
    return Commit(comm, u8Handle, pvData, u4DataLen, pvReply, u4ReplyCap);
  });
}

u32 OvCommListen(u64 u8Handle, void* pvBuf, u32* pu4Len) {
  return Guarded("OvCommListen", [&](COvShmCommunication& comm) -> u32 { return Listen(comm, u8Handle, pvBuf, pu4Len); });
}

u32 OvCommNotify(u64 u8Handle, const NotifyMessage* pMsg) {
  return Guarded("OvCommNotify", [&](COvShmCommunication& comm) -> u32 {
    const ChannelRef channel = comm.FindByHandle(u8Handle);
    if (channel == nullptr) return OV_E_PEER_GONE;
    if (pMsg == nullptr) return OV_E_INVALID_PARAM;
    return COvShmCommunication::InnerNotify(channel->info, pMsg);
  });
}

u32 OvCommWaitForSignal(u64 u8Handle, u32 /*u4Code*/, u32 u4Ms, void* pvBuf, u32 u4Cap) {
  return Guarded("OvCommWaitForSignal", [&](COvShmCommunication& comm) -> u32 {
    const ChannelRef channel = comm.FindByHandle(u8Handle);
    if (channel == nullptr) return OV_E_PEER_GONE;
    return COvShmCommunication::InnerWaitForSignal(channel->info, u4Ms, pvBuf, u4Cap);
  });
}

u32 OvCommIsConnected(u64 u8Handle, u32* pu4Connected) {
  return Guarded("OvCommIsConnected",
                 [&](COvShmCommunication& comm) -> u32 { return IsConnected(comm, u8Handle, pu4Connected); });
}

u32 OvCommPing(const ConnectDescriptor* pDesc, u32 /*u4Unused*/) {
  return Guarded("OvCommPing", [&](COvShmCommunication& comm) -> u32 {
    if (pDesc == nullptr) return OV_E_INVALID_PARAM;
    const char* pszName = DescriptorName(*pDesc);
    if (pszName == nullptr) return OV_E_INVALID_PARAM;
    u64 u8Handle = 0;
    const ChannelRef channel = comm.FindByName(pszName, &u8Handle);
    if (channel == nullptr) return OV_E_PEER_GONE;
    u32 u4Connected = 0;
    return HeartbeatTest(channel->info, &u4Connected);
  });
}

u32 OvCommDisconnect(u64 u8Handle) {
  return Guarded("OvCommDisconnect", [&](COvShmCommunication& comm) -> u32 {
    // The last reference closes the channel when this one goes out of scope,
    // or later, when the last running operation on it ends.
    return comm.DropReference(u8Handle) != nullptr ? OV_OK : OV_E_PEER_GONE;
  });
}
