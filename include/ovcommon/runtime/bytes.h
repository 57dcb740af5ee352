// Small byte-array tools: XOR, reversal, inversion and fill tests. A NULL
// buffer or a zero count does nothing.
#ifndef OVCOMMON_RUNTIME_BYTES_H
#define OVCOMMON_RUNTIME_BYTES_H

#include "ovcommon/runtime/types.h"

// pvDest[i] ^= pvSrc[i] for u4Count bytes.
void OvMemXor(const void* pvSrc, void* pvDest, u32 u4Count);
// Reverses the bytes in place.
void OvMemReverse(void* pvBuf, u32 u4Count);
// pvDest[i] = pvSrc[u4Count - 1 - i]; the ranges must not overlap.
void OvMemReverseCopy(const void* pvSrc, void* pvDest, u32 u4Count);
// Reverses each group of u2Unit bytes in place (byte-swaps an array of
// u2Unit-byte numbers) and returns pvBuf. NULL, and nothing changed, when
// the unit is 0, the buffer NULL, the count 0 or not a multiple of the unit.
void* OvMemReverseUnits(void* pvBuf, u16 u2Unit, u32 u4Count);
// Inverts every bit.
void OvMemInvert(void* pvBuf, u32 u4Count);
// 0 when every byte equals bValue (also for a count of 0); 0xFFFFFFFF for
// a NULL buffer or any other byte.
u32 OvMemIsFilled(const void* pvBuf, u8 bValue, u32 u4Count);
// Copies the text with every '/' and '\\' replaced by 'A'. pszDest must
// hold strlen(pszSrc) + 1 bytes. Nothing when either pointer is NULL.
void OvFlattenPath(const char* pszSrc, char* pszDest);

#endif
