#include "ovcommon/runtime/atomic.h"

#include "ovcommon/runtime/sys.h"

u32 OvAtomicCasValue(u32* pu4Word, u32 u4Expected, u32 u4New) {
  if (pu4Word == nullptr) return 0;
  // On failure the builtin stores the value it found into u4Expected.
  __atomic_compare_exchange_n(pu4Word, &u4Expected, u4New, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return u4Expected;
}

u32 OvAtomicCas(u32* pu4Word, u32 u4Expected, u32 u4New) {
  if (pu4Word == nullptr) return 0;
  return __atomic_compare_exchange_n(pu4Word, &u4Expected, u4New, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST)
             ? 1
             : 0;
}

u32 OvAtomicAdd(u32* pu4Word, u32 u4Amount) {
  if (pu4Word == nullptr) return 0;
  return __atomic_fetch_add(pu4Word, u4Amount, __ATOMIC_SEQ_CST);
}

u32 OvAtomicSub(u32* pu4Word, u32 u4Amount) {
  if (pu4Word == nullptr) return 0;
  return __atomic_fetch_sub(pu4Word, u4Amount, __ATOMIC_SEQ_CST);
}

u32 OvAtomicLoad(const u32* pu4Word) {
  if (pu4Word == nullptr) return 0;
  return __atomic_load_n(pu4Word, __ATOMIC_SEQ_CST);
}

void OvAtomicStore(u32* pu4Word, u32 u4Value) {
  if (pu4Word != nullptr) __atomic_store_n(pu4Word, u4Value, __ATOMIC_SEQ_CST);
}

u32 OvSpinLock(u32* pu4Word) {
  if (pu4Word == nullptr) return 0;
  while (!OvAtomicCas(pu4Word, 0, 1)) OvSleep(10);
  return 1;
}

u32 OvSpinUnlock(u32* pu4Word) { return OvAtomicCas(pu4Word, 1, 0); }
