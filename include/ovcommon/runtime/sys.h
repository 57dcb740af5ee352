// The system layer (OvSys*, one function per system call) and the system
// queries built on it: ids, ticks, sleeping, directories and paths, and
// identification of the machine.
#ifndef OVCOMMON_RUNTIME_SYS_H
#define OVCOMMON_RUNTIME_SYS_H

#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_PATH_CCH = 4096, // every path area of the system queries
};

// System layer.

// The calling thread's errno.
u32 OvSysGetErrno();
// The calling thread's system thread id (its pthread_t).
u64 OvSysGetThreadId();
u32 OvSysGetProcessId();
// Milliseconds of the monotonic clock.
u64 OvSysTickCount64();
// The low 32 bits of OvSysTickCount64.
u32 OvSysTickCount();
// Sleeps u4Ms milliseconds, resuming after signals.
void OvSysSleep(u32 u4Ms);
// Writes the canonical absolute path of the running executable.
// 0xE0600007 for a NULL buffer, 0xE0600005 when the link cannot be read or
// the path does not fit, 0xE0600003 when it cannot be resolved.
u32 OvSysGetExePath(char* pszBuf, u32 cchBuf);

// Public queries.

u32 OvGetLastError();
u64 OvGetThreadId();
u32 OvGetProcessId();
u64 OvGetTickCount64();
u32 OvGetTickCount();
// Sleeps u4Ms milliseconds; returns 0.
u32 OvSleep(u32 u4Ms);

// Changes the process's current directory: 0xE0600007 for NULL, 0xE0600003
// when the change fails.
u32 OvSetCurrentDir(const char* pszPath);
// Writes the current directory with exactly one trailing "/". 0xE0600005
// when the query fails or the text does not fit (the cut text is kept),
// 0xE0600003 for an empty result, 0xE0600014 for a directory that is not
// reachable from the root.
u32 OvGetCurrentDir(char* pszBuf, u32 cchBuf);
// Writes the executable's directory, ending in "/".
u32 OvGetExeDir(char* pszBuf, u32 cchBuf);
// OvGetExeDir into a buffer of OV_PATH_CCH bytes.
u32 OvGetAppDir(char* pszBuf);

// Runs "getconf LONG_BIT": 1 for "64", 0 for anything else, -1 when the
// command cannot start, -2 when it prints nothing.
i32 OvGetOsBits();
// 1 when OvGetOsBits returns 1, else 0.
u32 OvIs64BitOs();
// From LANG: 2 for "zh_HK"/"zh_TW", 1 for "en_", else 0.
u32 OvGetUiLanguage(u32* pu4Language);
// The kernel release numbers from uname; each pointer may be NULL. Numbers
// the release lacks are 0. Returns 0.
u32 OvGetKernelVersion(u32* pu4Major, u32* pu4Minor, u32* pu4Patch);
// Trims one line of an issue file in place: blanks at both ends and the
// terminal escapes "\l", "\n" and "\S" with what follows them.
void OvTrimIssueLine(char* pszText);
// One line describing the operating system, size-negotiated with its NUL:
// the issue file, else lsb_release, else "Linux major.minor.patch (x64|x86)".
u32 OvGetOsDescription(char* pszOut, u32* pu4Len);

#endif
