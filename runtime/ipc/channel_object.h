// The process's channel object: the map of open channels, the record of the
// objects that make up one channel, and the server's heartbeat.
#ifndef OV_RUNTIME_IPC_CHANNEL_OBJECT_H
#define OV_RUNTIME_IPC_CHANNEL_OBJECT_H

#include <pthread.h>

#include <map>
#include <memory>

#include "ovcommon/runtime/channel.h"

struct EventHandle;
struct MutexHandle;
struct ShareMemHandle;
struct ThreadHandle;

// Holds off thread cancellation for a scope. Releases run under it: a
// cancellation acting inside a destructor would end the process, and a
// release cut short would leave its remaining objects open.
class NoCancel {
 public:
  NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_iOldState); }
  ~NoCancel() { pthread_setcancelstate(m_iOldState, nullptr); }
  NoCancel(const NoCancel&) = delete;
  NoCancel& operator=(const NoCancel&) = delete;

 private:
  int m_iOldState = PTHREAD_CANCEL_ENABLE;
};

// The objects of one open channel.
struct ConnInfo {
  ShareMemHandle* pShm; // its identity is the channel's handle
  MutexHandle* pMutex;  // one client request at a time
  EventHandle* pRequest;
  EventHandle* pResponse;
  char szName[OV_CHANNEL_NAME_CCH];
  u32 u4RefCount; // changed only under the channel object's mutex
  EventHandle* pConnected; // the server's heartbeat
  u32 u4Server;
  ThreadHandle* pHeartbeat; // server only
};

// Handed to the heartbeat thread, which frees it first thing.
struct HeartbeatArgs {
  EventHandle* pConnected;
  ThreadHandle** ppThread; // the slot where OvThreadBegin stored the thread's handle
};

// One open channel. The map holds a reference while the channel is open and
// each running operation holds another, so the channel's objects are closed
// once, by whichever lets go last, and never while an operation uses them.
struct Channel {
  ConnInfo info{};
  bool bKeepObjects = false; // the library stopped with the channel still open

  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();
};
using ChannelRef = std::shared_ptr<Channel>;

class COvShmCommunication {
 public:
  COvShmCommunication();
  // Ends the heartbeats of the channels still open and forgets them; their
  // other objects stay open until the process ends.
  ~COvShmCommunication();
  COvShmCommunication(const COvShmCommunication&) = delete;
  COvShmCommunication& operator=(const COvShmCommunication&) = delete;

  // Map operations. Each returns the channel, or NULL when there is none or
  // the object mutex cannot be taken.
  ChannelRef FindByHandle(u64 u8Handle);
  // The first channel of that name in ascending handle order.
  ChannelRef FindByName(const char* pszName, u64* pu8Handle);
  // FindByName, raising the channel's count.
  ChannelRef AddReference(const char* pszName, u64* pu8Handle);
  // Stores a new channel under its handle. When another thread opened the
  // same name meanwhile, that channel is kept (its count raised if
  // bCountExisting) and returned instead.
  ChannelRef AddConnection(const ChannelRef& channel, bool bCountExisting, u64* pu8Handle);
  // Lowers the count; at 0 the channel leaves the map, to close when the
  // returned reference and every running operation let go.
  ChannelRef DropReference(u64 u8Handle);

  // Steps on one channel's objects.
  static u32 InnerNotify(const ConnInfo& info, const NotifyMessage* pMsg);
  static u32 InnerReadResponse(const ConnInfo& info, void* pvBuf, u32 u4Cap);
  static u32 InnerWaitForSignal(const ConnInfo& info, u32 u4Ms, void* pvBuf, u32 u4Cap);

 private:
  class Lock;

  ChannelRef FindByNameLocked(const char* pszName, u64* pu8Handle);

  std::map<u64, ChannelRef> m_channels;
  MutexHandle* m_pMutex = nullptr;
};

// The instance made by OvCommunicationInit; NULL before or after.
COvShmCommunication* OvCommInstance();

// A channel's handle: the identity of its shared-memory handle.
u64 ChannelHandleOf(const ConnInfo& info);

// Creates (server) or opens (client) the block, then creates or opens the
// mutex and the three events of the descriptor's name. On failure every
// object made so far is closed again. Returns 0 or a code.
u32 CreateChannelObjects(const ConnectDescriptor* pDesc, u32 u4Flag, void* pvReserved, ConnInfo* pInfo,
                         u32 u4IsServer);
// Ends the heartbeat, then closes the objects present and clears the record.
u32 ReleaseConnInfo(ConnInfo* pInfo);
// Starts the heartbeat thread of a server channel and waits until it runs.
u32 StartHeartbeat(ConnInfo* pInfo);
// Body of the heartbeat thread (argument: HeartbeatArgs). Sets the connected
// event every 10 ms until asked to stop; a failed set ends it with its code.
void* HeartbeatThread(void* pvArgs);

#endif
