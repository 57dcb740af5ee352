// Random fills that report whether the generator delivered.
#ifndef OVCOMMON_RUNTIME_RANDOM_INTERNAL_H
#define OVCOMMON_RUNTIME_RANDOM_INTERNAL_H

#include "ovcommon/runtime/types.h"

// OvRandomNonZeroBytes reporting 0, or 0xE0600018 when the generator failed
// or a zero byte could not be replaced.
u32 OvRandomNonZeroFill(void* pvBuf, u32 u4Count);

#endif
