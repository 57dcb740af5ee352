// The channel object: one per copy of the library, holding the map of the
// channels this process has open.
#include "runtime/ipc/channel_object.h"

#include <atomic>
#include <cstring>
#include <new>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/thread.h"

namespace {

std::atomic<COvShmCommunication*> gs_pCommunication{nullptr};

bool SameName(const ConnInfo& info, const char* pszName) {
  return strncmp(info.szName, pszName, sizeof(info.szName)) == 0;
}

}  // namespace

// Holds the object mutex for a scope; unlocks also when a thread
// cancellation unwinds through it.
class COvShmCommunication::Lock {
 public:
  explicit Lock(MutexHandle* pMutex) : m_pMutex(pMutex) {
    m_bLocked = pMutex != nullptr && OvMutexLock(pMutex, OV_WAIT_INFINITE) == OV_OK;
  }
  ~Lock() {
    NoCancel noCancel;
    if (m_bLocked) OvMutexUnlock(m_pMutex);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool Held() const { return m_bLocked; }

 private:
  MutexHandle* m_pMutex;
  bool m_bLocked;
};

COvShmCommunication::COvShmCommunication() {
  // Without the mutex every map operation fails, and so every channel call.
  OvMutexCreateSimple(nullptr, &m_pMutex);
}

COvShmCommunication::~COvShmCommunication() {
  NoCancel noCancel;
  {
    Lock lock(m_pMutex);
    for (auto& entry : m_channels) {
      Channel& channel = *entry.second;
      // No library code may run in a thread once the library is stopped.
      if (channel.info.pHeartbeat != nullptr) {
        OvThreadEnd(channel.info.pHeartbeat);
        channel.info.pHeartbeat = nullptr;
      }
      channel.bKeepObjects = true;
    }
    m_channels.clear();
  }
  if (m_pMutex != nullptr) OvMutexClose(m_pMutex);
}

ChannelRef COvShmCommunication::FindByHandle(u64 u8Handle) {
  Lock lock(m_pMutex);
  if (!lock.Held()) return nullptr;
  const auto it = m_channels.find(u8Handle);
  return it == m_channels.end() ? nullptr : it->second;
}

ChannelRef COvShmCommunication::FindByNameLocked(const char* pszName, u64* pu8Handle) {
  for (const auto& entry : m_channels) {
    if (SameName(entry.second->info, pszName)) {
      *pu8Handle = entry.first;
      return entry.second;
    }
  }
  return nullptr;
}

ChannelRef COvShmCommunication::FindByName(const char* pszName, u64* pu8Handle) {
  Lock lock(m_pMutex);
  if (!lock.Held()) return nullptr;
  return FindByNameLocked(pszName, pu8Handle);
}

ChannelRef COvShmCommunication::AddReference(const char* pszName, u64* pu8Handle) {
  Lock lock(m_pMutex);
  if (!lock.Held()) return nullptr;
  ChannelRef channel = FindByNameLocked(pszName, pu8Handle);
  if (channel != nullptr) ++channel->info.u4RefCount;
  return channel;
}

ChannelRef COvShmCommunication::AddConnection(const ChannelRef& channel, bool bCountExisting, u64* pu8Handle) {
  Lock lock(m_pMutex);
  if (!lock.Held()) return nullptr;
  ChannelRef existing = FindByNameLocked(channel->info.szName, pu8Handle);
  if (existing != nullptr) {
    if (bCountExisting) ++existing->info.u4RefCount;
    return existing;
  }
  const u64 u8Handle = ChannelHandleOf(channel->info);
  m_channels[u8Handle] = channel;
  *pu8Handle = u8Handle;
  return channel;
}

ChannelRef COvShmCommunication::DropReference(u64 u8Handle) {
  Lock lock(m_pMutex);
  if (!lock.Held()) return nullptr;
  const auto it = m_channels.find(u8Handle);
  if (it == m_channels.end()) return nullptr;
  ChannelRef channel = it->second;
  if (--channel->info.u4RefCount == 0) m_channels.erase(it);
  return channel;
}

COvShmCommunication* OvCommInstance() { return gs_pCommunication.load(std::memory_order_acquire); }

void OvCommunicationInit() {
  if (OvCommInstance() != nullptr) return;
  COvShmCommunication* pNew = new (std::nothrow) COvShmCommunication();
  if (pNew == nullptr) {
    OV_LOG(OV_LOG_ERROR, "OvCommunicationInit: catch exception!!! Failed to new object COvShmCommunication");
    return;
  }
  COvShmCommunication* pNone = nullptr;
  if (!gs_pCommunication.compare_exchange_strong(pNone, pNew, std::memory_order_acq_rel)) delete pNew;
}

void OvCommunicationUninit() {
  delete gs_pCommunication.exchange(nullptr, std::memory_order_acq_rel);
}
