// Reference-counted files in the IPC directory. A file is made by its first
// user, joined by later ones and removed by the last to leave; within a
// process the registry keeps one record, and one descriptor, per path.
#ifndef OV_RUNTIME_IPC_FILEREF_H
#define OV_RUNTIME_IPC_FILEREF_H

#include <pthread.h>

#include <functional>
#include <map>
#include <string>

#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/result.h"

struct FileRefRecord {
  pthread_mutex_t* pMutex;  // orders this process's threads on byte 2
  char szPath[OV_IPC_PATH_CCH];
  u32 u4Size;               // bytes the shared-memory layer maps
  int fd;                   // the one descriptor of the path in the process
  u32 u4RefCount;           // handles of the process using the record
  u32 u4ObjectHolds;        // handles of the process now holding byte 2
};

struct PathLockRecord {
  char szPath[OV_IPC_PATH_CCH];
  pthread_mutex_t* pMutex;  // serialises opens and releases of the path
  u32 u4RefCount;
};

// Shared by every copy of the library in the process (see registry.h), so
// all copies must agree on this layout.
struct FileRefRegistry {
  pthread_mutex_t mutex;    // recursive; guards both maps, held only briefly
  std::map<std::string, FileRefRecord*, std::less<>> files;
  std::map<std::string, PathLockRecord*, std::less<>> pathLocks;
};

// Opens the file at pszPath with one more reference. u4Size > 0 creates the
// file or joins it (growing a shorter one); 0 only joins a file in use.
// u4Reset zeroes a file revived from a stale state. *pu4Created is 1 when
// this call made or revived the file. NULL on failure.
FileRefRecord* FileRefOpen(const char* pszPath, u32 u4Size, u32 u4Reset, u32* pu4Created);
// Opens an existing file and joins its users under the guard. A stale file
// (no other user) is refused when u4UsersRequired, else revived. A file
// shorter than u4MinSize is grown. Returns the descriptor or -1.
int FileRefJoin(const char* pszPath, u32 u4UsersRequired, u32 u4Reset, u32 u4MinSize,
                u32* pu4Size, u32* pu4Created);
// Drops one reference; the process's last one closes the descriptor and
// removes the file when no other process holds it.
u32 FileRefRelease(FileRefRecord* pRecord);
void FileRefRecordFree(FileRefRecord** ppRecord);

u32 PathLockAcquire(const char* pszPath, PathLockRecord** ppRecord, u8* pbLocked);
u32 PathLockUnlock(PathLockRecord* pRecord, u8* pbLocked);
u32 PathLockRelease(PathLockRecord* pRecord);

u32 RegistryLock(FileRefRegistry* pRegistry, u8* pbLocked);
u32 RegistryUnlock(FileRefRegistry* pRegistry, u8* pbLocked);

// The object lock (byte 2), recursive per handle: the record mutex orders
// the process's threads, byte 2 orders processes.
u32 FileRefMutexLock(FileRefRecord* pRecord, FileRefLockState* pState, u32 u4Ms);
// OV_E_ACCESS when the calling thread is not the owner, OV_E_SYSTEM when not
// held, OV_E_RELEASE when byte 2 cannot be released.
u32 FileRefMutexUnlock(FileRefRecord* pRecord, FileRefLockState* pState);

#endif
