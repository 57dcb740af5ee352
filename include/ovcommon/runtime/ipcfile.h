// Names of process-shared objects and the per-process registry of their
// files. Named mutexes and shared memory are files in the IPC directory,
// counted across processes with fcntl locks on their first three bytes.
#ifndef OVCOMMON_RUNTIME_IPCFILE_H
#define OVCOMMON_RUNTIME_IPCFILE_H

#include "ovcommon/runtime/types.h"

// Every user of every account shares the directory, hence mode 0777.
#define OV_IPC_DIR "/dev/shm/com.ovteq.ipc/"

enum : u32 {
  OV_IPC_PATH_CCH = 4096,
};

// Time-outs of process-shared objects are milliseconds: this value waits
// without limit, 0 tries once without waiting.
enum : u32 {
  OV_WAIT_INFINITE = 0xFFFFFFFF,
  // The longest the library waits on its own behalf for a lock that other
  // accounts can take: one that holds such a lock for good delays library
  // start, a sink or a log record by this much, and does not hang them.
  OV_SHARED_LOCK_WAIT_MS = 3000,
};

// File types of BuildIpcPath.
enum : u32 {
  OV_IPC_FILE_PLAIN = 0,
  OV_IPC_FILE_MUTEX = 1, // "mtx." prefix
  OV_IPC_FILE_SHM = 2,   // "shm." prefix
};

// Hash types of IpcNameHash.
enum : u32 {
  OV_IPC_HASH_PLAIN = 0, // the registry segment
  OV_IPC_HASH_SEM = 1,   // "s."
  OV_IPC_HASH_EVENT = 2, // "e.", keys of named events
  OV_IPC_HASH_MEM = 3,   // "m."
};

// Writes the path of the object file for pszName into pszOut: the IPC
// directory, the type's prefix and the name with '/', '\\' and ' ' turned
// into '_'. Creates the directory when missing. Returns pszOut, or NULL when
// the name is empty, the path does not fit or the directory is unusable (a
// symbolic link or not a directory is refused).
char* BuildIpcPath(const char* pszName, u32 u4Type, char* pszOut, u32 cchOut);

// BKDR hash (seed 131) of the type's prefix and the name, top bit cleared;
// 0 for a missing or empty name.
u32 IpcNameHash(u32 u4Type, const char* pszName);

// The link /proc/self/exe as it reads (not canonicalised), cut to cchOut;
// empty when it cannot be read. Returns 0.
u32 GetExePath(char* pszOut, u32 cchOut);

// Attaches this copy of the library to the process's file registry, making
// it when no copy has. Returns 0 or OV_E_NOT_INITIALISED.
u32 FileRefInit();
// Detaches this copy; the last copy of the process frees the registry.
// Returns 0.
u32 FileRefUninit();

struct FileRefRecord;

// Who holds a named object's lock through one handle, and how often.
struct FileRefLockState {
  u64 u8OwnerThread; // 0 when free
  u32 u4Count;
};

#endif
