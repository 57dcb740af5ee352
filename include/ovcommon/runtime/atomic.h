// Sequentially consistent atomics on 32-bit words and the spin lock built
// on them. The words may lie in process memory or in a mapping shared with
// other processes. A NULL word gives 0 and changes nothing.
#ifndef OVCOMMON_RUNTIME_ATOMIC_H
#define OVCOMMON_RUNTIME_ATOMIC_H

#include "ovcommon/runtime/types.h"

// 1 when *pu4Word held u4Expected and now holds u4New, else 0.
u32 OvAtomicCas(u32* pu4Word, u32 u4Expected, u32 u4New);
// Compare-and-swap returning the previous value; the swap happened when it
// equals u4Expected.
u32 OvAtomicCasValue(u32* pu4Word, u32 u4Expected, u32 u4New);
// Adds (modulo 2^32) and returns the previous value.
u32 OvAtomicAdd(u32* pu4Word, u32 u4Amount);
// Subtracts (modulo 2^32) and returns the previous value.
u32 OvAtomicSub(u32* pu4Word, u32 u4Amount);
// Reads and writes of words that other threads or processes change: plain
// accesses would let the compiler cache them or the CPU reorder them.
u32 OvAtomicLoad(const u32* pu4Word);
void OvAtomicStore(u32* pu4Word, u32 u4Value);

// Spin lock on a word (0 free, 1 held): retries every 10 ms without limit.
// Not recursive and without owner. 1 once taken, 0 for a NULL word.
u32 OvSpinLock(u32* pu4Word);
// 1 when the word went from 1 to 0, else 0.
u32 OvSpinUnlock(u32* pu4Word);

#endif
