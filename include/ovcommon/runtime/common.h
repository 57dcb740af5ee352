// Library start and stop, and the library's version.
#ifndef OVCOMMON_RUNTIME_COMMON_H
#define OVCOMMON_RUNTIME_COMMON_H

#include "ovcommon/runtime/types.h"

enum : u32 {
  OV_COMMON_VERSION = 0x0604000B,  // 6.4.0.11
  OV_COMMON_STOP_UNBALANCED = 0xFFFFFFFF,
};

// Starts the library's process-wide services (curve cache, file registry,
// presence marker, logger on the shared-memory ring, channel object) on the
// first call; later calls only count. 0, or the curve cache's failure code.
u32 OvCommonInit();
// Undoes one OvCommonInit; the last one stops everything in reverse order.
// 0, or OV_COMMON_STOP_UNBALANCED when the library is not started.
u32 OvCommonUninit();
u32 OvCommonGetVersion();
// "6.4.0.11".
const char* OvCommonGetVersionString();

#endif
