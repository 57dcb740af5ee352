// Bounded copies, size-negotiated output, heap buffers and wipes.
#ifndef OVCOMMON_RUNTIME_MEM_H
#define OVCOMMON_RUNTIME_MEM_H

#include "ovcommon/runtime/result.h"

// Copies cchCount bytes (overlap allowed). Count 0 succeeds at once. On a NULL
// source or a too small destination the whole destination is zeroed.
u32 OvMemCpy(void* pvDest, u64 cchDest, const void* pvSrc, u64 cchCount);
// OvMemCpy reporting 1 on success, 0 on failure.
OvBool OvMemCopy(void* pvDest, u64 cchDest, const void* pvSrc, u64 cchCount);
// OvMemCopy in 4-byte units.
OvBool OvWMemCopy(wchar_t* pvDest, u64 cchDest, const wchar_t* pvSrc, u64 cchCount);
// memmove that leaves the destination untouched when it fails.
OvBool OvMemMove(void* pvDest, u64 cchDest, const void* pvSrc, u64 cchCount);
OvBool OvWMemMove(wchar_t* pvDest, u64 cchDest, const wchar_t* pvSrc, u64 cchCount);

// Size-negotiated output: with pDest NULL *pLen receives the needed count;
// with *pLen short the needed count comes back with OV_E_BUFFER_TOO_SMALL.
u32 OvCopyOutUnits(const void* pSrc, u32 count, void* pDest, u32* pLen, u32 unit);
u32 OvCopyOut(const void* pSrc, u32 count, void* pDest, u32* pLen);
// As OvCopyOut, but n + 1 bytes are needed and a 0 byte follows the n bytes.
u32 OvCopyOutString(const void* pSrc, u32 n, void* pDest, u32* pLen);

// *ppOut receives a new block of size bytes, copied from pSrc or zeroed.
u32 OvBufAlloc(void** ppOut, const void* pSrc, u32 size);
// Makes *ppBuf at least size bytes; an enlarged block comes back zeroed.
u32 OvBufGrow(void** ppBuf, u32* pCapacity, u32 size);
// Frees *ppBuf and clears the pointer; NULL does nothing.
void OvBufFree(void** ppBuf);

// Template forms so callers need no casts.
template <typename T>
inline u32 OvBufAllocT(T** ppOut, const void* pSrc, u32 size) {
  return OvBufAlloc(reinterpret_cast<void**>(ppOut), pSrc, size);
}
template <typename T>
inline u32 OvBufGrowT(T** ppBuf, u32* pCapacity, u32 size) {
  return OvBufGrow(reinterpret_cast<void**>(ppBuf), pCapacity, size);
}
template <typename T>
inline void OvBufFreeT(T** ppBuf) {
  OvBufFree(reinterpret_cast<void**>(ppBuf));
}

// Fills that the compiler may not remove (used to clear key material).
void OvMemSet(void* pv, u8 value, u64 count);
void OvMemZero(void* pv, u64 count);

#endif
