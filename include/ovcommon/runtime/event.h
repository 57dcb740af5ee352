// Events: two-state signals between threads or processes. Set makes an
// event signalled, reset clears it, and a successful wait takes it. Named
// events are System V semaphore sets keyed by the name's hash, counted
// across processes with the kernel's undo mechanism; unnamed ones are
// private sets.
#ifndef OVCOMMON_RUNTIME_EVENT_H
#define OVCOMMON_RUNTIME_EVENT_H

#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_EVENT_MAGIC = 0x4553454D,
};

// Owned by the caller from create or open to close.
struct EventHandle {
  u32 u4Magic;
  i32 i4SemId;
  u8 bUnnamed;
  u8 bCreated;  // the creating call made the set
};

// Creates the named event or joins it; a missing or empty name makes an
// unnamed one. *pu4Created receives 1 when this call made the set.
// Returns 0, OV_E_INVALID_PARAM or OV_E_CREATE.
u32 UnixEventCreate(const char* pszName, u32* pu4Created, EventHandle** ppHandle);
// Opens a named event that some process holds. OV_E_UNKNOWN for a missing
// or empty name, OV_E_CREATE when there is no live set.
u32 UnixEventOpen(const char* pszName, EventHandle** ppHandle);
// Set and reset; OV_E_SHORT_WRITE when the semaphore call fails.
u32 UnixEventSet(EventHandle* pHandle);
u32 UnixEventReset(EventHandle* pHandle);
// Takes the event, waiting up to u4Ms. 0, OV_E_WOULD_BLOCK (u4Ms = 0 and
// not set), OV_E_TIMEOUT or OV_E_SYSTEM.
u32 UnixEventWait(EventHandle* pHandle, u32 u4Ms);
// Leaves the set (the last holder removes it) and frees the handle; on
// failure the handle stays valid.
u32 UnixEventClose(EventHandle* pHandle);
// The set-level steps: a set id, or -1.
i32 UnixEventCreateSet(u32 u4Key, u32* pu4Created);
// *pi4DeadSet receives the id of a set that every holder has left.
i32 UnixEventOpenSet(u32 u4Key, i32* pi4DeadSet);

// The front the rest of the library calls. The Ex forms refuse a flag other
// than 0 with OV_E_NOT_SUPPORTED.
u32 OvEventCreate(const char* pszName, u32* pu4Created, EventHandle** ppHandle);
u32 OvEventCreateEx(u32 u4Flag, const char* pszName, u32* pu4Created, EventHandle** ppHandle);
u32 OvEventCreateSimple(const char* pszName, EventHandle** ppHandle);
u32 OvEventOpen(const char* pszName, EventHandle** ppHandle);
u32 OvEventOpenEx(u32 u4Flag, const char* pszName, EventHandle** ppHandle);
u32 OvEventSet(EventHandle* pHandle);
u32 OvEventReset(EventHandle* pHandle);
u32 OvEventWait(EventHandle* pHandle, u32 u4Ms);
u32 OvEventClose(EventHandle* pHandle);

#endif
