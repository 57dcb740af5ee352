// Worker threads: a thin system layer over POSIX threads and a handle layer
// that starts a body, asks it to stop, cancels it after a grace period and
// joins it.
#ifndef OVCOMMON_RUNTIME_THREAD_H
#define OVCOMMON_RUNTIME_THREAD_H

#include "ovcommon/runtime/types.h"

// A thread body; the low 32 bits of its result are the thread's exit code.
typedef void* (*OvThreadProc)(void* pvArg);

// System layer. Results are system error numbers unless said.

// Starts a joinable, system-scope thread running pfnBody(pvArg). Returns its
// id, or 0 with errno set to the creation error.
u64 OvSysThreadCreate(OvThreadProc pfnBody, void* pvArg);
// Joins the thread; on success stores the low 32 bits of its result in
// *pu4ExitCode (when not NULL) and returns 0.
u32 OvSysThreadJoin(u64 u8Thread, u32* pu4ExitCode);
// Sends a cancellation request; 0 when sent.
u32 OvSysThreadCancel(u64 u8Thread);
// 1 unless the null signal reports that no such thread exists. Only for
// threads that have not been joined.
u32 OvSysThreadIsAlive(u64 u8Thread);

// Thread states.
enum : u32 {
  OV_THREAD_STARTED = 0,  // the body has not marked itself yet
  OV_THREAD_RUNNING = 1,  // set by the body
  OV_THREAD_STOPPING = 2, // stop requested by OvThreadEnd
  OV_THREAD_ENDED = 3,    // known to have finished, or joined
};

struct ThreadControl;  // shared by the handle and its thread

// Heap object from OvThreadBegin to OvThreadEnd or OvThreadFree.
struct ThreadHandle {
  u64 thread;             // system thread id; 0 means no thread
  u32 state;              // OV_THREAD_*; accessed atomically
  u32 joined;             // the thread has been joined; controller only
  ThreadControl* control; // completion flag, shared with the thread
};

// Handle layer. Results are result codes unless said.

// Starts pfnBody(pvArg) and stores its handle in *ppHandle. The handle is
// stored, and its id set, before the body can run, so a body may read its
// own handle from a slot in its argument.
u32 OvThreadBegin(OvThreadProc pfnBody, void* pvArg, ThreadHandle** ppHandle);
// The handle's state; 0 for NULL or a handle without thread.
u32 OvThreadGetState(const ThreadHandle* pHandle);
// Sets the state (1..3).
u32 OvThreadSetState(ThreadHandle* pHandle, i32 i4State);
// The body's stop test: a cancellation point, then 1 when a stop was asked.
u32 OvThreadShouldStop(const ThreadHandle* pHandle);
// Waits up to u4Ms milliseconds (0xFFFFFFFF: joins without limit) for the
// thread to finish. The infinite wait returns a join failure as the bare
// system error number; a finite one that runs out returns OV_E_TIMEOUT.
u32 OvThreadWait(ThreadHandle* pHandle, u32 u4Ms);
// Asks the thread to stop, waits about 2.9 s for it, cancels it then, joins
// it and frees the handle.
u32 OvThreadEnd(ThreadHandle* pHandle);
// Wipes and frees the handle; the thread is neither stopped nor joined.
u32 OvThreadFree(ThreadHandle* pHandle);

#endif
