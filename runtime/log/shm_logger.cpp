#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "ovcommon/runtime/atomic.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/result.h"
#include "ovcommon/runtime/shmlog.h"
#include "ovcommon/runtime/sys.h"

namespace {

// Checks of a frozen heartbeat, 1 ms apart, before the readers are taken to
// be dead.
constexpr u32 kSilentReaderChecks = 100;

// Word by word with atomic loads: other threads and processes may be
// changing a live header while we look.
bool IsHeaderZero(const LockfreeQueueHeader* pHeader) {
  const u32* words = reinterpret_cast<const u32*>(pHeader);
  for (u32 i = 0; i < sizeof(*pHeader) / sizeof(u32); ++i) {
    if (OvAtomicLoad(&words[i]) != 0) return false;
  }
  return true;
}

// Makes the object at least cbSize bytes with every page backed. A tmpfs
// too small for the ring accepts ftruncate and then kills the first process
// that touches a missing page with SIGBUS; reserving the pages up front turns
// that into a clean failure here.
bool ReserveSize(int fd, u64 cbSize) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  const u64 backed = static_cast<u64>(st.st_blocks) * 512;
  if (static_cast<u64>(st.st_size) >= cbSize && backed >= cbSize) return true;

  int rc;
  do {
    rc = fallocate(fd, 0, 0, static_cast<off_t>(cbSize));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    // No reservation on this file system: at least see that the pages
    // still missing would fit now.
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) != 0) return false;
    const u64 missing = cbSize > backed ? cbSize - backed : 0;
    if (static_cast<u64>(vfs.f_bavail) * vfs.f_frsize < missing) return false;
    if (static_cast<u64>(st.st_size) < cbSize && ftruncate(fd, static_cast<off_t>(cbSize)) != 0) {
      return false;
    }
  }
  return fstat(fd, &st) == 0 && static_cast<u64>(st.st_size) >= cbSize;
}

}  // namespace

COvShmLogger::COvShmLogger() {
  m_pQueue = new (std::nothrow) CLockfreeArrayQueue();
  u32 created = 0;
  // Without the mutex Open fails and reports why.
  OvMutexCreateEx(0, OV_SHMLOG_MUTEX_NAME, &created, &m_hMutex);
}

COvShmLogger::~COvShmLogger() {
  Close();
  if (m_hMutex != nullptr) OvMutexClose(m_hMutex);
  m_hMutex = nullptr;
  delete m_pQueue;
  m_pQueue = nullptr;
}

// Opens or creates the object and maps it; *pbExisting tells Attach whether
// the contents are to be kept.
bool COvShmLogger::MapRing(bool* pbExisting) {
  const u64 size = CLockfreeArrayQueue::RequiredSize(OV_SHMLOG_CAPACITY);
  bool existing = true;
  int fd = shm_open(OV_SHMLOG_NAME, O_RDWR, 0666);
  if (fd < 0) {
    if (errno != ENOENT) return false;
    fd = shm_open(OV_SHMLOG_NAME, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    existing = false;
  }
  // Writers under every account share the ring; the umask must not narrow
  // that. Only the owner may change the mode, so a failure is no error.
  (void)fchmod(fd, 0666);
  if (!ReserveSize(fd, size)) {
    close(fd);
    return false;
  }
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return false;
  // A creator that died before storing the capacity left an all-zero
  // header; under the ring mutex nobody else is setting it up, so start it
  // afresh instead of refusing it for good.
  if (existing && IsHeaderZero(static_cast<const LockfreeQueueHeader*>(mapped))) existing = false;
  m_pvMapped = mapped;
  m_cbMapped = size;
  *pbExisting = existing;
  return true;
}

bool COvShmLogger::Open(u8 bReader) {
  if (m_pQueue == nullptr) return false;
  const u32 rc = OvMutexLock(m_hMutex, OV_SHARED_LOCK_WAIT_MS);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return false;
  }
  bool ok = m_bOpen;
  if (!ok) {
    bool existing = false;
    if (MapRing(&existing)) {
      if (m_pQueue->Attach(m_pvMapped, m_cbMapped, OV_SHMLOG_CAPACITY, existing)) {
        // Count ourselves only when that worked, so Close never uncounts
        // another reader.
        m_bReader = bReader != 0 && m_pQueue->AddReader();
        m_bOpen = true;
        ok = true;
      } else {
        munmap(m_pvMapped, m_cbMapped);
        m_pvMapped = nullptr;
        m_cbMapped = 0;
      }
    }
  }
  OvMutexUnlock(m_hMutex);
  return ok;
}

bool COvShmLogger::Close() {
  if (!IsOpen()) return false;
  const bool locked = OvMutexLock(m_hMutex, OV_SHARED_LOCK_WAIT_MS) == OV_OK;
  if (m_bReader) m_pQueue->RemoveReader();
  munmap(m_pvMapped, m_cbMapped);
  m_pvMapped = nullptr;
  m_cbMapped = 0;
  m_pQueue->Detach();
  m_bOpen = false;
  m_bReader = false;
  if (locked) OvMutexUnlock(m_hMutex);
  return true;
}

bool COvShmLogger::Write(const LogRecord* pRecord) {
  if (!IsOpen()) return false;
  CLockfreeArrayQueue* q = m_pQueue;
  u32 heartbeat = q->GetHeartbeat();
  u32 waits = 0;
  bool full = false;
  u64 fullSince = 0;
  for (;;) {
    const i32 rc = q->Push(pRecord);
    if (rc != -1) return rc == 0;
    if (q->GetReaderCount() == 0) {
      q->Discard(OV_SHMLOG_DROP_COUNT);
      continue;
    }
    // Any account can beat the heartbeat without reading: past the bound
    // the oldest records go, as for a reader that has died.
    const u64 tick = OvGetTickCount64();
    if (!full) {
      full = true;
      fullSince = tick;
    } else if (tick - fullSince >= OV_SHARED_LOCK_WAIT_MS) {
      q->Discard(OV_SHMLOG_DROP_COUNT);
      fullSince = tick;
      continue;
    }
    const u32 now = q->GetHeartbeat();
    if (now != heartbeat) {
      // The reader is alive and working: give it the processor.
      sched_yield();
      heartbeat = now;
      waits = 0;
      continue;
    }
    if (++waits > kSilentReaderChecks) {
      waits = 0;
      q->Discard(OV_SHMLOG_DROP_COUNT);
      q->ResetReaders();
      continue;
    }
    OvSleep(1);
  }
}

u32 COvShmLogger::Read(LogRecord* pRecords, u32 u4Count) {
  if (!IsOpen()) return 0;
  m_pQueue->Beat();
  u32 taken = u4Count;
  if (m_pQueue->Pop(pRecords, &taken) != 0) return 0;
  return taken;
}

bool COvShmLogger::Skip(u32 u4Count) {
  if (!IsOpen()) return false;
  m_pQueue->Beat();
  return m_pQueue->Discard(u4Count != 0 ? u4Count : OV_SHMLOG_CAPACITY);
}

bool COvShmLogger::Heartbeat() {
  if (!IsOpen()) return false;
  return m_pQueue->Beat();
}

bool COvShmLogger::IsOpen() const { return m_bOpen && m_pQueue != nullptr; }
