#include "runtime/ipc/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "ovcommon/runtime/atomic.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/sys.h"

// Nothing in this file logs while this copy's spin lock is held: a log line
// can reach a named mutex and from there FileRefRegistryGet again.
//
// Every attached copy keeps its own descriptor of the segment with a read
// lock on it, taken as an open-file-description lock: the kernel drops it
// when the process dies (in whatever pid namespace), and unlike a process's
// record lock no other copy's open and close of the segment can drop it.
// A segment is removed only by one who holds its write lock, which no
// attached copy lets anyone take. The lock lives as long as the descriptor
// or a mapping of it: a child forked without exec keeps it until it detaches
// or ends.

namespace {

constexpr uintptr_t kShutDown = 1;
constexpr u32 kNameCch = 64;
constexpr u32 kSleepMs = 10;
constexpr u32 kAttachTries = 100;  // bounded waits of 10 ms: about a second
constexpr u32 kSpinTries = 100;

// This copy of the library's view of the registry.
u32 s_u4Spin = 0;
uintptr_t s_uRegistry = 0;  // 0 none yet, kShutDown, or the registry
RegistrySegment* s_pMapping = nullptr;
int s_segmentFd = -1;  // this copy's locked descriptor of the segment
pthread_mutex_t s_attachMutex = PTHREAD_MUTEX_INITIALIZER;

bool LockSegment(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // the whole file
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when a lock other than this descriptor's own is on the segment (or
// when that cannot be told).
bool OthersHold(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// True while pszName still names the file open on fd.
bool StillNamed(int fd, const char* pszName) {
  char path[kNameCch + 16];
  struct stat a, b;
  return OvStrPrintf(path, sizeof(path), "/dev/shm%s", pszName) && fstat(fd, &a) == 0 &&
         lstat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the write lock at once and, holding it, removes the name when it
// is still this file's. False when someone holds a lock on it: it is in
// use and stays. The caller's close drops the lock.
bool UnlinkUnlessHeld(int fd, const char* pszName) {
  if (!LockSegment(fd, F_WRLCK)) return false;
  if (StillNamed(fd, pszName)) shm_unlink(pszName);
  return true;
}

bool TakeSpin(RegistrySegment* pSeg, bool bGiveUpWhenRemoved) {
  for (u32 tries = 0; tries < kSpinTries; ++tries) {
    if (OvAtomicCas(&pSeg->u4Spin, 0, 1)) return true;
    if (bGiveUpWhenRemoved && OvAtomicLoad(&pSeg->u4State) == OV_REGISTRY_REMOVED) return false;
    OvSleep(kSleepMs);
  }
  return false;
}

void ReleaseSpin(RegistrySegment* pSeg) { OvAtomicStore(&pSeg->u4Spin, 0); }

// How many mappings of the segment this process holds, from /proc/self/maps.
u32 CountMappings(const char* pszName) {
  char path[kNameCch + 16];
  if (!OvStrPrintf(path, sizeof(path), "/dev/shm%s", pszName)) return 0;
  FILE* f = fopen("/proc/self/maps", "re");
  if (f == nullptr) return 0;
  const size_t len = strlen(path);
  u32 count = 0;
  char line[4096 + 256];
  while (fgets(line, sizeof(line), f) != nullptr) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
    if (n >= len && strcmp(line + n - len, path) == 0 && (n == len || line[n - len - 1] == ' '))
      ++count;
  }
  fclose(f);
  return count;
}

// A live segment under our name may be left by a dead process that had our
// process id: its registry address must never be used. Ours carries the
// magic and our process id, and another copy of the library in this
// process still has it mapped besides the mapping just made.
bool SegmentIsOurs(RegistrySegment* pSeg, const char* pszName) {
  return pSeg->u4Magic == OV_REGISTRY_MAGIC && pSeg->u4CreatorPid == OvGetProcessId() &&
         pSeg->u8Registry != 0 && CountMappings(pszName) >= 2;
}

// Opens the segment, made by us or found, with this descriptor's read lock
// on it; -1 on failure, -2 to try again.
int OpenSegment(const char* pszName) {
  // Private to this process and its account: 0600, checked when found.
  int fd = shm_open(pszName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)fchmod(fd, 0600);
    // Another process may take it for a leftover until it is locked.
    if (!LockSegment(fd, F_RDLCK)) {
      const bool bBusy = errno == EAGAIN || errno == EACCES;
      if (!bBusy) shm_unlink(pszName);
      close(fd);
      return bBusy ? -2 : -1;
    }
    if (!StillNamed(fd, pszName)) {
      close(fd);
      return -2;
    }
    if (ftruncate(fd, sizeof(RegistrySegment)) != 0) {
      shm_unlink(pszName);
      close(fd);
      return -1;
    }
    return fd;
  }
  if (errno != EEXIST) return -1;
  fd = shm_open(pszName, O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return -2;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -2;
  }
  if (st.st_uid == geteuid() && S_ISREG(st.st_mode) && st.st_size == 0) {
    close(fd);  // its creator has not sized it yet
    OvSleep(kSleepMs);
    return -2;
  }
  if (st.st_uid != geteuid() || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(sizeof(RegistrySegment))) {
    // Not ours: replace it, or give up when that is refused or it is in use.
    const bool bGone = UnlinkUnlessHeld(fd, pszName);
    close(fd);
    return bGone ? -2 : -1;
  }
  if (!LockSegment(fd, F_RDLCK) || !StillNamed(fd, pszName)) {
    close(fd);  // being removed as a leftover, or already gone
    OvSleep(kSleepMs);
    return -2;
  }
  return fd;
}

// Removes the segments of the same program whose processes are gone: no
// copy holds their lock any more. The process id in a name proves nothing,
// since processes in other pid namespaces may share this /dev/shm.
void RemoveDeadSegments(const char* pszOwn) {
  const char* pszDot = strrchr(pszOwn, '.');
  if (pszDot == nullptr) return;
  const size_t cchPrefix = static_cast<size_t>(pszDot - pszOwn) + 1;  // "/ov.%08x."
  DIR* dir = opendir("/dev/shm");
  if (dir == nullptr) return;
  while (const dirent* e = readdir(dir)) {
    char name[kNameCch];
    if (!OvStrPrintf(name, sizeof(name), "/%s", e->d_name)) continue;
    const char* pszPid = name + cchPrefix;
    if (strncmp(name, pszOwn, cchPrefix) != 0 || strcmp(name, pszOwn) == 0 || *pszPid == 0 ||
        strspn(pszPid, "0123456789") != strlen(pszPid))
      continue;
    const int fd = shm_open(name, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
      (void)UnlinkUnlessHeld(fd, name);
    close(fd);
  }
  closedir(dir);
}

}  // namespace

char* RegistrySegmentName(char* pszOut, u32 cchOut) {
  char exe[OV_IPC_PATH_CCH];
  GetExePath(exe, sizeof(exe));
  char name[kNameCch];
  snprintf(name, sizeof(name), "/ov.%08x.%d", IpcNameHash(OV_IPC_HASH_PLAIN, exe),
           static_cast<int>(OvGetProcessId()));
  u32 cch = cchOut;
  if (OvCopyOutString(name, static_cast<u32>(strlen(name)), pszOut, &cch) != OV_OK ||
      pszOut == nullptr)
    return nullptr;
  return pszOut;
}

u64 RegistrySegmentAttach(FileRefRegistry* pCandidate, RegistrySegment** ppMapping) {
  if (pCandidate == nullptr || ppMapping == nullptr) return 0;
  char name[kNameCch];
  if (RegistrySegmentName(name, sizeof(name)) == nullptr) return 0;
  pthread_mutex_lock(&s_attachMutex);
  u64 u8Result = 0;
  for (u32 tries = 0; tries < kAttachTries && u8Result == 0; ++tries) {
    const int fd = OpenSegment(name);
    if (fd == -1) break;
    if (fd < 0) continue;
    const bool bOthers = OthersHold(fd);  // other copies, here or in a live process
    void* pv = mmap(nullptr, sizeof(RegistrySegment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pv == MAP_FAILED) {
      close(fd);
      break;
    }
    auto* pSeg = static_cast<RegistrySegment*>(pv);
    if (!TakeSpin(pSeg, true)) {
      // Removed meanwhile, or held for ever by a dead process: start again
      // with a fresh segment when no one uses it.
      const bool bRemoved = OvAtomicLoad(&pSeg->u4State) == OV_REGISTRY_REMOVED;
      munmap(pSeg, sizeof(RegistrySegment));
      const bool bRetry = bRemoved || (!bOthers && UnlinkUnlessHeld(fd, name));
      close(fd);
      if (!bRetry) break;
      continue;
    }
    const u32 u4State = pSeg->u4State;
    if (u4State == OV_REGISTRY_REMOVED) {
      ReleaseSpin(pSeg);  // its last copy left while we mapped it
      munmap(pSeg, sizeof(RegistrySegment));
      close(fd);
      continue;
    }
    const bool bMade = u4State == OV_REGISTRY_NEW || !SegmentIsOurs(pSeg, name);
    if (bMade && u4State != OV_REGISTRY_NEW && bOthers) {
      // A live process in another pid namespace with our id: its registry
      // must stay whole, so this one has none.
      ReleaseSpin(pSeg);
      munmap(pSeg, sizeof(RegistrySegment));
      close(fd);
      break;
    }
    if (bMade) {
      pSeg->u4Magic = OV_REGISTRY_MAGIC;
      pSeg->u4State = OV_REGISTRY_LIVE;
      pSeg->u4AttachCount = 1;
      pSeg->u8Registry = reinterpret_cast<uintptr_t>(pCandidate);
      pSeg->u4CreatorPid = OvGetProcessId();
      OvMemZero(pSeg->reserved, sizeof(pSeg->reserved));
    } else {
      ++pSeg->u4AttachCount;
    }
    u8Result = pSeg->u8Registry;
    ReleaseSpin(pSeg);
    if (u8Result == 0) {
      munmap(pSeg, sizeof(RegistrySegment));
      close(fd);
      break;
    }
    *ppMapping = pSeg;
    s_segmentFd = fd;
    if (bMade) RemoveDeadSegments(name);
  }
  pthread_mutex_unlock(&s_attachMutex);
  return u8Result;
}

u32 RegistrySegmentDetach(RegistrySegment* pMapping, u8* pbLast) {
  if (pbLast != nullptr) *pbLast = 0;
  if (pMapping == nullptr) return OV_OK;
  if (pMapping->u4Magic != OV_REGISTRY_MAGIC) return OV_E_BAD_TAG;
  pthread_mutex_lock(&s_attachMutex);
  u8 bLast = 0;
  if (TakeSpin(pMapping, false)) {
    // A forked child shares the parent's mapping but not its registry.
    if (pMapping->u4CreatorPid == OvGetProcessId() && pMapping->u4AttachCount > 0 &&
        --pMapping->u4AttachCount == 0) {
      char name[kNameCch];
      if (RegistrySegmentName(name, sizeof(name)) != nullptr) shm_unlink(name);
      pMapping->u4State = OV_REGISTRY_REMOVED;
      pMapping->u8Registry = 0;
      bLast = 1;
    }
    ReleaseSpin(pMapping);
  }
  munmap(pMapping, sizeof(RegistrySegment));
  if (s_segmentFd >= 0) close(s_segmentFd);  // drops this copy's lock
  s_segmentFd = -1;
  pthread_mutex_unlock(&s_attachMutex);
  if (pbLast != nullptr) *pbLast = bLast;
  return OV_OK;
}

void FileRefRegistryFree(FileRefRegistry** ppRegistry) {
  if (ppRegistry == nullptr || *ppRegistry == nullptr) return;
  pthread_mutex_destroy(&(*ppRegistry)->mutex);
  delete *ppRegistry;  // the records themselves stay with their handles
  *ppRegistry = nullptr;
}

FileRefRegistry* FileRefRegistryGet(u8 bCreate) {
  OvSpinLock(&s_u4Spin);
  if (s_uRegistry > kShutDown || (s_uRegistry == kShutDown && !bCreate)) {
    FileRefRegistry* pRegistry =
        s_uRegistry == kShutDown ? nullptr : reinterpret_cast<FileRefRegistry*>(s_uRegistry);
    OvSpinUnlock(&s_u4Spin);
    return pRegistry;
  }
  FileRefRegistry* pCandidate = new (std::nothrow) FileRefRegistry;
  FileRefRegistry* pRegistry = nullptr;
  if (pCandidate != nullptr) {
    LocalMutexInit(&pCandidate->mutex);
    RegistrySegment* pMapping = nullptr;
    pRegistry = reinterpret_cast<FileRefRegistry*>(
        static_cast<uintptr_t>(RegistrySegmentAttach(pCandidate, &pMapping)));
    if (pRegistry != nullptr) {
      s_uRegistry = reinterpret_cast<uintptr_t>(pRegistry);
      s_pMapping = pMapping;
    }
    if (pRegistry != pCandidate) FileRefRegistryFree(&pCandidate);  // another copy's is in use
  }
  OvSpinUnlock(&s_u4Spin);
  if (pRegistry == nullptr) OV_LOG(OV_LOG_ERROR, "u4Result = %08X", OV_E_SYSTEM);
  return pRegistry;
}

u32 FileRefInit() { return FileRefRegistryGet(1) != nullptr ? OV_OK : OV_E_NOT_INITIALISED; }

u32 FileRefUninit() {
  OvSpinLock(&s_u4Spin);
  if (s_pMapping != nullptr) {
    u8 bLast = 0;
    RegistrySegmentDetach(s_pMapping, &bLast);
    s_pMapping = nullptr;
    if (bLast && s_uRegistry > kShutDown) {
      auto* pRegistry = reinterpret_cast<FileRefRegistry*>(s_uRegistry);
      FileRefRegistryFree(&pRegistry);
    }
  }
  s_uRegistry = kShutDown;
  OvSpinUnlock(&s_u4Spin);
  return OV_OK;
}
