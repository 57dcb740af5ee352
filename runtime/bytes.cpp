#include "ovcommon/runtime/bytes.h"

#include <algorithm>

void OvMemXor(const void* pvSrc, void* pvDest, u32 u4Count) {
  if (pvSrc == nullptr || pvDest == nullptr) return;
  const u8* s = static_cast<const u8*>(pvSrc);
  u8* d = static_cast<u8*>(pvDest);
  for (u32 i = 0; i < u4Count; i++) d[i] ^= s[i];
}

void OvMemReverse(void* pvBuf, u32 u4Count) {
  if (pvBuf == nullptr) return;
  u8* p = static_cast<u8*>(pvBuf);
  std::reverse(p, p + u4Count);
}

void OvMemReverseCopy(const void* pvSrc, void* pvDest, u32 u4Count) {
  if (pvSrc == nullptr || pvDest == nullptr) return;
  const u8* s = static_cast<const u8*>(pvSrc);
  std::reverse_copy(s, s + u4Count, static_cast<u8*>(pvDest));
}

void* OvMemReverseUnits(void* pvBuf, u16 u2Unit, u32 u4Count) {
  if (pvBuf == nullptr || u2Unit == 0 || u4Count == 0 || u4Count % u2Unit != 0) return nullptr;
  u8* p = static_cast<u8*>(pvBuf);
  for (u32 i = 0; i < u4Count; i += u2Unit) std::reverse(p + i, p + i + u2Unit);
  return pvBuf;
}

void OvMemInvert(void* pvBuf, u32 u4Count) {
  if (pvBuf == nullptr) return;
  u8* p = static_cast<u8*>(pvBuf);
  for (u32 i = 0; i < u4Count; i++) p[i] = static_cast<u8>(~p[i]);
}

u32 OvMemIsFilled(const void* pvBuf, u8 bValue, u32 u4Count) {
  if (pvBuf == nullptr) return 0xFFFFFFFF;
  const u8* p = static_cast<const u8*>(pvBuf);
  return std::all_of(p, p + u4Count, [bValue](u8 b) { return b == bValue; }) ? 0 : 0xFFFFFFFF;
}

void OvFlattenPath(const char* pszSrc, char* pszDest) {
  if (pszSrc == nullptr || pszDest == nullptr) return;
  for (; *pszSrc != 0; pszSrc++, pszDest++) *pszDest = (*pszSrc == '/' || *pszSrc == '\\') ? 'A' : *pszSrc;
  *pszDest = 0;
}
