// Random bytes and GUID texts from the library's random generator.
#ifndef OVCOMMON_RUNTIME_RANDOM_H
#define OVCOMMON_RUNTIME_RANDOM_H

#include "ovcommon/runtime/types.h"

// Fills the buffer with random bytes; a failure of the generator is not
// reported.
void OvRandomBytes(void* pvBuf, u32 u4Count);
// Fills the buffer with random bytes none of which is 0. A generator that
// keeps failing leaves zero bytes behind rather than loop.
void OvRandomNonZeroBytes(void* pvBuf, u32 u4Count);
// Writes a random order of the numbers 1 to n, one per byte, where n is the
// low byte of u4Count.
void OvRandomPermutation(u8* pbBuf, u32 u4Count);
// Zeroes u4Capacity bytes, then, when the capacity exceeds 36 and the
// generator delivers, writes 16 random bytes as an upper-case GUID text
// (36 characters and a NUL). An empty buffer means no GUID.
void OvCreateGuidString(char* pszBuf, u32 u4Capacity);

#endif
