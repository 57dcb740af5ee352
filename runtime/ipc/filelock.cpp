#include "runtime/ipc/filelock.h"

#include <cerrno>

#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/sys.h"

namespace {

struct flock ByteLock(short type, u32 u4Byte) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = u4Byte;
  lock.l_len = 1;
  return lock;
}

}  // namespace

u32 FileLockRange(int fd, const struct flock* pLock, u32 u4Ms) {
  if (pLock == nullptr || (pLock->l_type != F_RDLCK && pLock->l_type != F_WRLCK))
    return OV_E_INVALID_PARAM;
  struct flock lock = *pLock;
  if (u4Ms == OV_WAIT_INFINITE) {
    for (;;) {
      if (fcntl(fd, F_SETLKW, &lock) == 0) return OV_OK;
      if (errno == EINTR) continue;
      // The kernel's deadlock guess clears once the other side moves on.
      if (errno == EDEADLK) {
        OvSleep(1);
        continue;
      }
      return OV_E_LOCK;
    }
  }
  // Polled: one try per millisecond of the time-out, at least one try, and
  // no longer than the time-out by the clock when sleeps run long.
  const u64 start = OvGetTickCount64();
  for (u32 u4Busy = 0;;) {
    if (fcntl(fd, F_SETLK, &lock) == 0) return OV_OK;
    const int err = errno;
    if (err == EINTR) {
      if (u4Ms == 0) break;
      continue;
    }
    if (err != EACCES && err != EAGAIN && err != EDEADLK) return OV_E_LOCK;
    ++u4Busy;
    OvSleep(1);
    if (u4Busy >= u4Ms || OvGetTickCount64() - start > u4Ms) break;
  }
  return OV_E_TIMEOUT;
}

u32 FileLockByte(int fd, short type, u32 u4Byte, u32 u4Ms) {
  const struct flock lock = ByteLock(type, u4Byte);
  return FileLockRange(fd, &lock, u4Ms);
}

u32 FileUnlockByte(int fd, u32 u4Byte) {
  struct flock lock = ByteLock(F_UNLCK, u4Byte);
  while (fcntl(fd, F_SETLKW, &lock) != 0) {
    if (errno != EINTR) return OV_E_RELEASE;
  }
  return OV_OK;
}

// Any account can hold these bytes of a shared file: the waits are bounded.
u32 FileRefGuardLock(int fd) {
  return FileLockByte(fd, F_WRLCK, OV_FILE_BYTE_GUARD, OV_SHARED_LOCK_WAIT_MS);
}

u32 FileRefGuardUnlock(int fd) { return FileUnlockByte(fd, OV_FILE_BYTE_GUARD); }

u32 FileRefAddUser(int fd) {
  return FileLockByte(fd, F_RDLCK, OV_FILE_BYTE_USER, OV_SHARED_LOCK_WAIT_MS);
}

int FileRefProbeUsers(int fd) {
  // F_GETLK reports only other processes' locks: our own read lock on
  // byte 1 never conflicts with our own probe.
  struct flock lock = ByteLock(F_WRLCK, OV_FILE_BYTE_USER);
  if (fcntl(fd, F_GETLK, &lock) != 0) return -1;
  return lock.l_type == F_UNLCK ? 0 : 1;
}
