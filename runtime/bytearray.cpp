#include "ovcommon/runtime/bytearray.h"

#include <cstring>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

constexpr u32 kMaxGrowStep = 4096;

// Drops the n bytes at offset: the rest moves down and the freed tail,
// with the two trailing zeros, is cleared.
void Cut(ByteArray* a, u32 offset, u32 n) {
  memmove(a->data + offset, a->data + offset + n, a->length - offset - n);
  a->length -= n;
  memset(a->data + a->length, 0, static_cast<size_t>(n) + 2);
}

}  // namespace

u32 OvArrayCreate(ByteArray** ppArray) {
  if (ppArray == nullptr) return OV_E_INVALID_PARAM;
  return OvBufAllocT(ppArray, nullptr, sizeof(ByteArray));
}

u32 OvArrayEnsure(ByteArray** ppArray) {
  if (ppArray == nullptr) return OV_E_INVALID_PARAM;
  if (*ppArray != nullptr) return OV_OK;
  const u32 rc = OvArrayCreate(ppArray);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvArrayAppend(ByteArray* pArray, const void* pvSrc, u32 n) {
  if (pArray == nullptr || (n > 0 && pvSrc == nullptr)) return OV_E_INVALID_PARAM;
  // All size sums in 64 bits: n + 2 and capacity + growth + 2 may pass 2^32.
  const u64 need = static_cast<u64>(n) + 2;
  if (pArray->capacity - pArray->length < need) {
    // Small appends reserve ten times their size, capped at 4096 per
    // growth; the remembered step only rises.
    const u64 tenfold = static_cast<u64>(n) * 10;
    u32 growStep = kMaxGrowStep;
    if (tenfold < kMaxGrowStep) {
      growStep = tenfold > pArray->growStep ? static_cast<u32>(tenfold) : pArray->growStep;
    }
    const u64 growth = growStep > n ? growStep : n;
    const u64 block = static_cast<u64>(pArray->capacity) + growth + 2;
    if (block > UINT32_MAX) return OV_E_LENGTH;
    u8* fresh = nullptr;
    if (OvBufAllocT(&fresh, nullptr, static_cast<u32>(block)) != OV_OK) return OV_E_NO_MEMORY;
    if (pArray->length > 0) memcpy(fresh, pArray->data, pArray->length);
    OvBufFreeT(&pArray->data);
    pArray->data = fresh;
    pArray->capacity = static_cast<u32>(block - 2);
    pArray->growStep = growStep;
  }
  if (n > 0) memcpy(pArray->data + pArray->length, pvSrc, n);
  pArray->length += n;
  pArray->data[pArray->length] = 0;
  pArray->data[pArray->length + 1] = 0;
  pArray->count += 1;
  return OV_OK;
}

u8* OvArrayGetData(const ByteArray* pArray) { return pArray ? pArray->data : nullptr; }

u32 OvArrayGetLength(const ByteArray* pArray) { return pArray ? pArray->length : 0; }

u32 OvArrayGetCount(const ByteArray* pArray) { return pArray ? pArray->count : 0; }

u32 OvArrayClear(ByteArray* pArray) {
  if (pArray == nullptr) return OV_E_INVALID_PARAM;
  if (pArray->data != nullptr) memset(pArray->data, 0, pArray->length);
  pArray->length = 0;
  pArray->count = 0;
  return OV_OK;
}

u32 OvArrayDelete(ByteArray* pArray, u32 u4Offset, u32 n) {
  if (pArray == nullptr || u4Offset >= pArray->length || n > pArray->length - u4Offset) {
    return OV_E_INVALID_PARAM;
  }
  Cut(pArray, u4Offset, n);
  if (pArray->count != 0) pArray->count -= 1;
  return OV_OK;
}

u32 OvArrayRemoveAt(ByteArray* pArray, const void* pvPos, u32 n) {
  if (pArray == nullptr) return OV_E_BAD_TAG;
  if (pArray->count == 0) return OV_E_UNKNOWN;
  const u8* pos = static_cast<const u8*>(pvPos);
  const u8* begin = pArray->data;
  if (pos == nullptr || begin == nullptr || pos < begin || pos >= begin + pArray->length) {
    return OV_E_INVALID_PARAM;
  }
  const u32 offset = static_cast<u32>(pos - begin);
  if (n > pArray->length - offset) return OV_E_INVALID_PARAM;
  Cut(pArray, offset, n);
  pArray->count -= 1;
  return OV_OK;
}

u32 OvArrayPopFront(ByteArray* pArray, void* pvOut, u32 n) {
  if (pArray == nullptr) return OV_E_BAD_TAG;
  if (pArray->count == 0) return OV_E_UNKNOWN;
  if (n > pArray->length || (n > 0 && pvOut == nullptr)) return OV_E_INVALID_PARAM;
  if (n > 0) {
    memcpy(pvOut, pArray->data, n);
    Cut(pArray, 0, n);
  }
  pArray->count -= 1;
  return OV_OK;
}

u32 OvArrayFree(ByteArray* pArray) {
  if (pArray == nullptr) return OV_OK;
  OvBufFreeT(&pArray->data);
  OvMemZero(pArray, sizeof(*pArray));
  OvBufFreeT(&pArray);
  return OV_OK;
}

u32 OvArrayDestroy(ByteArray** ppArray) {
  if (ppArray == nullptr) return OV_OK;
  OvArrayFree(*ppArray);
  *ppArray = nullptr;
  return OV_OK;
}
