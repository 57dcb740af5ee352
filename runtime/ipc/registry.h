// The per-process registry segment: a 32-byte POSIX shared-memory object,
// private to the process by its name, through which every copy of the
// library in the process finds one FileRefRegistry. Every attached copy
// holds a lock on it, by which a later process of the same program tells a
// dead process's segment, which it removes, from a live one.
#ifndef OV_RUNTIME_IPC_REGISTRY_H
#define OV_RUNTIME_IPC_REGISTRY_H

#include <cstddef>

#include "runtime/ipc/fileref.h"

enum : u32 {
  OV_REGISTRY_MAGIC = 0x53484400,
  OV_REGISTRY_NEW = 0,
  OV_REGISTRY_LIVE = 1,
  OV_REGISTRY_REMOVED = 2,
};

struct RegistrySegment {
  u32 u4Magic;
  u32 u4State;
  u32 u4AttachCount;  // detaches in other processes (forked children) do not count
  u32 u4Spin;         // guards the other fields
  u64 u8Registry;     // valid only in the creator's process
  u32 u4CreatorPid;
  u8 reserved[4];
};
static_assert(sizeof(RegistrySegment) == 32);
static_assert(offsetof(RegistrySegment, u8Registry) == 16);
static_assert(offsetof(RegistrySegment, u4CreatorPid) == 24);

// The process's registry; made on first use. Without bCreate, 0 after
// FileRefUninit.
FileRefRegistry* FileRefRegistryGet(u8 bCreate);
// "/ov.%08x.%d": hash of the executable's path and the process id.
char* RegistrySegmentName(char* pszOut, u32 cchOut);
// Publishes pCandidate, or finds the registry another copy published.
// Returns the registry in use, or 0.
u64 RegistrySegmentAttach(FileRefRegistry* pCandidate, RegistrySegment** ppMapping);
// *pbLast = 1 when this detach removed the segment; the caller then frees
// the registry. 0, or OV_E_BAD_TAG when the mapping lacks the magic.
u32 RegistrySegmentDetach(RegistrySegment* pMapping, u8* pbLast);
void FileRefRegistryFree(FileRefRegistry** ppRegistry);

#endif
