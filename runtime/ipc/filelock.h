// fcntl record locks on the lock bytes of an IPC file: byte 0 guards
// creation, joining and removal; every process with the file open holds a
// read lock on byte 1; byte 2 is the object's cross-process lock.
#ifndef OV_RUNTIME_IPC_FILELOCK_H
#define OV_RUNTIME_IPC_FILELOCK_H

#include <fcntl.h>

#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_FILE_BYTE_GUARD = 0,
  OV_FILE_BYTE_USER = 1,
  OV_FILE_BYTE_OBJECT = 2,
};

// Applies the read or write lock in *pLock, waiting up to u4Ms (polled in
// 1 ms steps; OV_WAIT_INFINITE blocks). Returns 0, OV_E_INVALID_PARAM for an
// unlock request, OV_E_TIMEOUT or OV_E_LOCK.
u32 FileLockRange(int fd, const struct flock* pLock, u32 u4Ms);
// FileLockRange on the one byte u4Byte with a lock of type F_RDLCK or F_WRLCK.
u32 FileLockByte(int fd, short type, u32 u4Byte, u32 u4Ms);
// Releases one lock byte (a blocking unlock request); 0 or OV_E_RELEASE.
u32 FileUnlockByte(int fd, u32 u4Byte);

u32 FileRefGuardLock(int fd);
u32 FileRefGuardUnlock(int fd);
u32 FileRefAddUser(int fd);
// 0 when no other process holds byte 1, 1 when others do, -1 on failure.
int FileRefProbeUsers(int fd);

#endif
