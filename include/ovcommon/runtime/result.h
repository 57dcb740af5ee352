// Result codes: every library function returns one of these (0 is success).
#ifndef OVCOMMON_RUNTIME_RESULT_H
#define OVCOMMON_RUNTIME_RESULT_H

#include "ovcommon/runtime/types.h"

enum : u32 {
  OV_OK = 0,
  OV_E_WOULD_BLOCK = 0xE0600000,      // a zero time-out wait found nothing
  OV_E_LOCK = 0xE0600001,             // a lock could not be taken
  OV_E_NO_MEMORY = 0xE0600002,
  OV_E_FAILED = 0xE0600003,           // failed, malformed data, or copy from NULL
  OV_E_LENGTH = 0xE0600004,           // not a block multiple, too large, or destination too small
  OV_E_BUFFER_TOO_SMALL = 0xE0600005, // the needed length is handed back
  OV_E_BAD_SIGNATURE = 0xE0600006,
  OV_E_INVALID_PARAM = 0xE0600007,
  OV_E_UNKNOWN = 0xE0600008,          // unknown algorithm or curve, empty array, unusable name
  OV_E_TIMEOUT = 0xE060000B,
  OV_E_PEER_GONE = 0xE060000C,
  OV_E_NO_ISSUER_KEY = 0xE060000F,
  OV_E_NOT_SUPPORTED = 0xE0600013,
  OV_E_ACCESS = 0xE0600014,           // cwd unreachable, open/stat failed, unlock by non-owner
  OV_E_CREATE = 0xE0600015,           // a process-shared object could not be created or opened
  OV_E_RELEASE = 0xE0600016,          // SM2 key derivation failed, or a file lock not released
  OV_E_NOT_FOUND = 0xE0600017,        // shared object missing or held by no process
  OV_E_RANDOM = 0xE0600018,
  OV_E_SHORT_WRITE = 0xE060001A,      // also: a semaphore operation failed
  OV_E_SHORT_READ = 0xE060001B,
  OV_E_BAD_TAG = 0xE060001C,
  OV_E_NOT_INITIALISED = 0xE060001D,
  OV_E_EXCEPTION = 0xE0600FFF,
  OV_E_SYSTEM = 0xE0FFFFFF,
  OV_E_GENERIC = 0xFFFFFFFF,          // the plain -1 failure of a few older functions
};

#endif
