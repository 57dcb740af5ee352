#include "runtime/ipc/fileref.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/sys.h"
#include "runtime/ipc/filelock.h"
#include "runtime/ipc/registry.h"

namespace {

constexpr u32 kOpenAttempts = 10;
constexpr u32 kRetrySleepMs = 10;

// The path still names the file open on fd (not removed, not replaced).
bool PathIsFile(const char* pszPath, int fd) {
  struct stat ps, fs;
  return lstat(pszPath, &ps) == 0 && fstat(fd, &fs) == 0 && ps.st_dev == fs.st_dev &&
         ps.st_ino == fs.st_ino;
}

bool ZeroFile(int fd, off_t size) {
  if (ftruncate(fd, 0) != 0) return false;
  lseek(fd, 0, SEEK_SET);
  if (ftruncate(fd, size) != 0) return false;
  lseek(fd, 0, SEEK_SET);
  return true;
}

// Under the guard, removes the file when no other process holds it, then
// closes the descriptor, which drops all of this process's locks on it.
// A guard that another account keeps past the bound leaves the file in
// place (its next user finds it stale), and we let go of it all the same.
u32 LeaveFile(const char* pszPath, int fd) {
  const u32 rc = FileRefGuardLock(fd);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
  } else if (FileRefProbeUsers(fd) == 0 && PathIsFile(pszPath, fd)) {
    unlink(pszPath);
  }
  close(fd);
  return OV_OK;
}

int JoinFile(const char* pszPath, u32 u4UsersRequired, u32 u4Reset, u32 u4MinSize, u32* pu4Size,
             u32* pu4Created, bool* pbGuardBusy);

// Creates the file exclusively, or joins the existing one.
int CreateOrJoin(const char* pszPath, u32 u4Size, u32 u4Reset, u32* pu4Created) {
  for (u32 attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const int fd = open(pszPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      (void)fchmod(fd, 0666);  // whatever the umask: other accounts share it
      if (FileRefGuardLock(fd) != OV_OK || FileRefAddUser(fd) != OV_OK ||
          ftruncate(fd, u4Size) != 0) {
        unlink(pszPath);
        close(fd);
        return -1;
      }
      FileRefGuardUnlock(fd);
      *pu4Created = 1;
      return fd;
    }
    if (errno != EEXIST) return -1;
    u32 u4FileSize = 0;
    bool guardBusy = false;
    const int joined = JoinFile(pszPath, 0, u4Reset, u4Size, &u4FileSize, pu4Created, &guardBusy);
    if (joined >= 0) return joined;
    if (guardBusy) return -1;  // held past the bound: trying again would only wait again
    OvSleep(kRetrySleepMs);  // removed by its last user meanwhile: create it
  }
  return -1;
}

FileRefRecord* NewRecord(const char* pszPath, u32 u4Size, int fd) {
  FileRefRecord* pRecord = nullptr;
  if (OvBufAllocT(&pRecord, nullptr, sizeof(*pRecord)) != OV_OK) return nullptr;
  pRecord->pMutex = LocalMutexCreate();
  if (pRecord->pMutex == nullptr) {
    OvBufFreeT(&pRecord);
    return nullptr;
  }
  OvStrCopy(pRecord->szPath, sizeof(pRecord->szPath), pszPath);
  pRecord->u4Size = u4Size;
  pRecord->fd = fd;
  pRecord->u4RefCount = 1;
  return pRecord;
}

bool StoreRecord(FileRefRegistry* pRegistry, FileRefRecord* pRecord) {
  u8 bLocked = 0;
  if (RegistryLock(pRegistry, &bLocked) != OV_OK) return false;
  bool ok = true;
  try {
    FileRefRecord*& slot = pRegistry->files[pRecord->szPath];
    if (slot != nullptr && slot != pRecord) FileRefRecordFree(&slot);
    slot = pRecord;
  } catch (...) {
    ok = false;
  }
  RegistryUnlock(pRegistry, &bLocked);
  return ok;
}

// FileRefOpen with the path lock held.
FileRefRecord* OpenLocked(const char* pszPath, u32 u4Size, u32 u4Reset, u32* pu4Created) {
  FileRefRegistry* pRegistry = FileRefRegistryGet(0);
  if (pRegistry == nullptr) return nullptr;
  u8 bLocked = 0;
  if (RegistryLock(pRegistry, &bLocked) != OV_OK) return nullptr;
  const auto it = pRegistry->files.find(pszPath);
  if (it != pRegistry->files.end()) {
    // One descriptor per path in the process: closing a second one would
    // drop every lock the process holds on the file.
    FileRefRecord* pRecord = it->second;
    ++pRecord->u4RefCount;
    RegistryUnlock(pRegistry, &bLocked);
    return pRecord;
  }
  RegistryUnlock(pRegistry, &bLocked);

  u32 u4Created = 0;
  u32 u4FileSize = 0;
  const int fd = u4Size > 0 ? CreateOrJoin(pszPath, u4Size, u4Reset, &u4Created)
                            : FileRefJoin(pszPath, 1, u4Reset, 0, &u4FileSize, &u4Created);
  if (fd < 0) return nullptr;
  FileRefRecord* pRecord = NewRecord(pszPath, u4Size > 0 ? u4Size : u4FileSize, fd);
  if (pRecord == nullptr || !StoreRecord(pRegistry, pRecord)) {
    if (pRecord != nullptr) FileRefRecordFree(&pRecord);
    if (u4Created == 0 || LeaveFile(pszPath, fd) != OV_OK) close(fd);
    return nullptr;
  }
  *pu4Created = u4Created;
  return pRecord;
}

u32 ReleaseLocked(FileRefRecord* pRecord) {
  FileRefRegistry* pRegistry = FileRefRegistryGet(0);
  if (pRegistry == nullptr) return OV_E_NO_MEMORY;
  if (pRecord->u4RefCount < 2 && pRecord->fd >= 0) {
    const u32 rc = LeaveFile(pRecord->szPath, pRecord->fd);
    if (rc != OV_OK) return rc;
    pRecord->fd = -1;
  }
  u8 bLocked = 0;
  const u32 rc = RegistryLock(pRegistry, &bLocked);
  if (rc != OV_OK) return rc;
  if (pRecord->u4RefCount > 0) --pRecord->u4RefCount;
  if (pRecord->u4RefCount == 0) {
    const auto it = pRegistry->files.find(pRecord->szPath);
    if (it != pRegistry->files.end() && it->second == pRecord) pRegistry->files.erase(it);
    FileRefRecordFree(&pRecord);
  }
  RegistryUnlock(pRegistry, &bLocked);
  return OV_OK;
}

std::atomic_ref<u64> Owner(FileRefLockState* pState) {
  return std::atomic_ref<u64>(pState->u8OwnerThread);
}
std::atomic_ref<u32> Count(FileRefLockState* pState) {
  return std::atomic_ref<u32>(pState->u4Count);
}

// FileRefJoin; *pbGuardBusy tells a guard held past the bound from the
// other failures.
int JoinFile(const char* pszPath, u32 u4UsersRequired, u32 u4Reset, u32 u4MinSize, u32* pu4Size,
             u32* pu4Created, bool* pbGuardBusy) {
  if (pszPath == nullptr || pu4Size == nullptr || pu4Created == nullptr) return -1;
  for (u32 attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) OvSleep(kRetrySleepMs);
    // The directory is world-writable: never follow a planted link, and
    // change nothing about a file that is not a regular one.
    const int fd = open(pszPath, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return -1;
    }
    (void)fchmod(fd, 0666);
    const u32 guard = FileRefGuardLock(fd);
    if (guard != OV_OK) {
      *pbGuardBusy = guard == OV_E_TIMEOUT;
      close(fd);
      return -1;
    }
    if (!PathIsFile(pszPath, fd) || fstat(fd, &st) != 0) {
      close(fd);  // removed or replaced while we waited for the guard
      continue;
    }
    const int users = FileRefProbeUsers(fd);
    if (users < 0) {
      close(fd);
      continue;
    }
    u32 u4Created = 0;
    if (users == 0) {
      if (st.st_size == 0) {
        close(fd);  // its creator has not sized it yet
        continue;
      }
      if (u4UsersRequired) {
        close(fd);
        return -1;
      }
      u4Created = 1;  // stale: every earlier user has gone
      if (u4Reset && !ZeroFile(fd, st.st_size)) {
        unlink(pszPath);  // no user left; a fresh create will replace it
        close(fd);
        return -1;
      }
    }
    // Grown under the guard so that no opener sees a half-made size; never
    // shrunk, since other processes may have mapped more.
    if (static_cast<u64>(st.st_size) < u4MinSize) {
      if (ftruncate(fd, u4MinSize) != 0) {
        close(fd);
        return -1;
      }
      st.st_size = u4MinSize;
    }
    const u32 user = FileRefAddUser(fd);
    if (user != OV_OK) {
      *pbGuardBusy = user == OV_E_TIMEOUT;
      close(fd);
      return -1;
    }
    FileRefGuardUnlock(fd);
    *pu4Size = static_cast<u64>(st.st_size) > UINT32_MAX ? UINT32_MAX : static_cast<u32>(st.st_size);
    *pu4Created = u4Created;
    return fd;
  }
  return -1;
}

}  // namespace

int FileRefJoin(const char* pszPath, u32 u4UsersRequired, u32 u4Reset, u32 u4MinSize,
                u32* pu4Size, u32* pu4Created) {
  bool guardBusy = false;
  return JoinFile(pszPath, u4UsersRequired, u4Reset, u4MinSize, pu4Size, pu4Created, &guardBusy);
}

FileRefRecord* FileRefOpen(const char* pszPath, u32 u4Size, u32 u4Reset, u32* pu4Created) {
  if (pu4Created == nullptr) return nullptr;
  *pu4Created = 0;
  PathLockRecord* pLock = nullptr;
  u8 bLocked = 0;
  const u32 rc = PathLockAcquire(pszPath, &pLock, &bLocked);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return nullptr;
  }
  FileRefRecord* pRecord = OpenLocked(pszPath, u4Size, u4Reset, pu4Created);
  PathLockUnlock(pLock, &bLocked);
  return pRecord;
}

u32 FileRefRelease(FileRefRecord* pRecord) {
  if (pRecord == nullptr) return OV_E_INVALID_PARAM;
  PathLockRecord* pLock = nullptr;
  u8 bLocked = 0;
  u32 rc = PathLockAcquire(pRecord->szPath, &pLock, &bLocked);
  if (rc == OV_OK) {
    rc = ReleaseLocked(pRecord);
    PathLockUnlock(pLock, &bLocked);
  }
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

void FileRefRecordFree(FileRefRecord** ppRecord) {
  if (ppRecord == nullptr || *ppRecord == nullptr) return;
  FileRefRecord* pRecord = *ppRecord;
  // Closing does not unlock, so a record can go while a handle still holds
  // its mutex: let go of it when that is this thread, and never destroy a
  // mutex that another thread holds.
  if (pRecord->u4ObjectHolds > 0 && pRecord->pMutex != nullptr) {
    if (pthread_mutex_trylock(pRecord->pMutex) == 0) {
      for (u32 i = 0; i <= pRecord->u4ObjectHolds; ++i) pthread_mutex_unlock(pRecord->pMutex);
    } else {
      pRecord->pMutex = nullptr;
    }
  }
  LocalMutexFree(&pRecord->pMutex);
  OvMemZero(*ppRecord, sizeof(**ppRecord));
  OvBufFreeT(ppRecord);
}

u32 PathLockAcquire(const char* pszPath, PathLockRecord** ppRecord, u8* pbLocked) {
  if (pbLocked != nullptr) *pbLocked = 0;
  if (ppRecord == nullptr || pbLocked == nullptr) return OV_E_INVALID_PARAM;
  *ppRecord = nullptr;
  FileRefRegistry* pRegistry = FileRefRegistryGet(0);
  if (pRegistry == nullptr || pszPath == nullptr || pszPath[0] == 0 ||
      strnlen(pszPath, OV_IPC_PATH_CCH) == OV_IPC_PATH_CCH)
    return OV_E_NO_MEMORY;
  u8 bRegistryLocked = 0;
  if (RegistryLock(pRegistry, &bRegistryLocked) != OV_OK) return OV_E_NO_MEMORY;
  PathLockRecord* pRecord = nullptr;
  const auto it = pRegistry->pathLocks.find(pszPath);
  if (it != pRegistry->pathLocks.end()) {
    pRecord = it->second;
    ++pRecord->u4RefCount;
  } else if (OvBufAllocT(&pRecord, nullptr, sizeof(*pRecord)) == OV_OK) {
    OvStrCopy(pRecord->szPath, sizeof(pRecord->szPath), pszPath);
    pRecord->pMutex = LocalMutexCreate();
    pRecord->u4RefCount = 1;
    bool stored = pRecord->pMutex != nullptr;
    if (stored) {
      try {
        pRegistry->pathLocks.emplace(pRecord->szPath, pRecord);
      } catch (...) {
        stored = false;
      }
    }
    if (!stored) {
      LocalMutexFree(&pRecord->pMutex);
      OvBufFreeT(&pRecord);
    }
  }
  RegistryUnlock(pRegistry, &bRegistryLocked);
  if (pRecord == nullptr) return OV_E_NO_MEMORY;
  // Waited for outside the registry mutex: other paths go on meanwhile.
  const u32 rc = LocalMutexLock(pRecord->pMutex, OV_WAIT_INFINITE);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    PathLockRelease(pRecord);
    return rc;
  }
  *pbLocked = 1;
  *ppRecord = pRecord;
  return OV_OK;
}

u32 PathLockUnlock(PathLockRecord* pRecord, u8* pbLocked) {
  if (pRecord == nullptr) return OV_E_INVALID_PARAM;
  if (pbLocked != nullptr && *pbLocked) {
    LocalMutexUnlock(pRecord->pMutex);
    *pbLocked = 0;
  }
  return PathLockRelease(pRecord);
}

u32 PathLockRelease(PathLockRecord* pRecord) {
  if (pRecord == nullptr) return OV_E_INVALID_PARAM;
  FileRefRegistry* pRegistry = FileRefRegistryGet(0);
  if (pRegistry == nullptr) return OV_E_NO_MEMORY;
  u8 bLocked = 0;
  const u32 rc = RegistryLock(pRegistry, &bLocked);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (--pRecord->u4RefCount == 0) {
    const auto it = pRegistry->pathLocks.find(pRecord->szPath);
    if (it != pRegistry->pathLocks.end() && it->second == pRecord) pRegistry->pathLocks.erase(it);
    LocalMutexFree(&pRecord->pMutex);
    OvMemZero(pRecord, sizeof(*pRecord));
    OvBufFreeT(&pRecord);
  }
  RegistryUnlock(pRegistry, &bLocked);
  return OV_OK;
}

u32 RegistryLock(FileRefRegistry* pRegistry, u8* pbLocked) {
  if (pRegistry == nullptr || pbLocked == nullptr) return OV_E_INVALID_PARAM;
  const u32 rc = LocalMutexLock(&pRegistry->mutex, OV_WAIT_INFINITE);
  if (rc == OV_OK) *pbLocked = 1;
  return rc;
}

u32 RegistryUnlock(FileRefRegistry* pRegistry, u8* pbLocked) {
  if (pRegistry == nullptr || pbLocked == nullptr) return OV_E_INVALID_PARAM;
  if (!*pbLocked) return OV_OK;
  const u32 rc = LocalMutexUnlock(&pRegistry->mutex);
  if (rc == OV_OK) *pbLocked = 0;
  return rc;
}

u32 FileRefMutexLock(FileRefRecord* pRecord, FileRefLockState* pState, u32 u4Ms) {
  if (pRecord == nullptr || pState == nullptr) return OV_E_INVALID_PARAM;
  const u64 self = OvGetThreadId();
  if (Count(pState).load() > 0 && Owner(pState).load() == self) {
    Count(pState).fetch_add(1);
    return OV_OK;
  }
  u32 rc = LocalMutexLock(pRecord->pMutex, u4Ms);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // fcntl locks belong to the whole process: byte 2 is taken by the first
  // of its handles to lock and released by the last to unlock.
  if (pRecord->u4ObjectHolds == 0) {
    rc = FileLockByte(pRecord->fd, F_WRLCK, OV_FILE_BYTE_OBJECT, u4Ms);
    if (rc != OV_OK) {
      LocalMutexUnlock(pRecord->pMutex);
      return rc;
    }
  }
  ++pRecord->u4ObjectHolds;
  Count(pState).store(1);
  Owner(pState).store(self);
  return OV_OK;
}

u32 FileRefMutexUnlock(FileRefRecord* pRecord, FileRefLockState* pState) {
  if (pRecord == nullptr || pState == nullptr) return OV_E_INVALID_PARAM;
  if (Owner(pState).load() != OvGetThreadId()) return OV_E_ACCESS;
  const u32 count = Count(pState).load();
  if (count == 0) return OV_E_SYSTEM;
  if (count > 1) {
    Count(pState).store(count - 1);
    return OV_OK;
  }
  if (pRecord->u4ObjectHolds == 1) {
    const u32 rc = FileUnlockByte(pRecord->fd, OV_FILE_BYTE_OBJECT);
    if (rc != OV_OK) return rc;
  }
  --pRecord->u4ObjectHolds;
  Count(pState).store(0);
  Owner(pState).store(0);
  const u32 rc = LocalMutexUnlock(pRecord->pMutex);
  if (rc != OV_OK) {
    // Not this thread's after all (a thread that ended while holding it):
    // leave everything as it was.
    if (++pRecord->u4ObjectHolds == 1) FileLockByte(pRecord->fd, F_WRLCK, OV_FILE_BYTE_OBJECT, 0);
    Count(pState).store(1);
    Owner(pState).store(OvGetThreadId());
  }
  return rc;
}
