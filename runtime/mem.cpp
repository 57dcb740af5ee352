#include "ovcommon/runtime/mem.h"

#include <cstdlib>
#include <cstring>

#include "ovcommon/runtime/log.h"

namespace {
// Called through a volatile pointer so the fill cannot be proven dead.
void* (*volatile s_pfnMemset)(void*, int, size_t) = memset;
}  // namespace

u32 OvMemCpy(void* pvDest, u64 cchDest, const void* pvSrc, u64 cchCount) {
  if (cchCount == 0) return OV_OK;
  if (pvDest == nullptr) {
    OV_LOG_FAILED("OvMemCpy", "NULL == pvDest");
    return OV_E_INVALID_PARAM;
  }
  if (pvSrc != nullptr && cchDest >= cchCount) {
    memmove(pvDest, pvSrc, cchCount);
    return OV_OK;
  }
  memset(pvDest, 0, cchDest);
  if (pvSrc == nullptr) {
    OV_LOG_FAILED("OvMemCpy", "NULL == pvSrc");
    return OV_E_FAILED;
  }
  OV_LOG_FAILED("OvMemCpy", "cchDest < cchCount");
  return OV_E_LENGTH;
}

OvBool OvMemCopy(void* pvDest, u64 cchDest, const void* pvSrc, u64 cchCount) {
  return OvMemCpy(pvDest, cchDest, pvSrc, cchCount) == OV_OK ? 1 : 0;
}

// The wide forms only scale the numbers. A count whose byte size does not
// fit 64 bits can describe no real buffer; a capacity that large is taken
// as unlimited, since the count decides what is copied.
namespace {
constexpr u64 kMaxWideUnits = UINT64_MAX / sizeof(wchar_t);
u64 WideBytes(u64 cch) { return cch > kMaxWideUnits ? UINT64_MAX : cch * sizeof(wchar_t); }
}  // namespace

OvBool OvWMemCopy(wchar_t* pvDest, u64 cchDest, const wchar_t* pvSrc, u64 cchCount) {
  if (cchCount > kMaxWideUnits) {
    OV_LOG_FAILED("OvMemCpy", "cchDest < cchCount");
    return 0;
  }
  return OvMemCopy(pvDest, WideBytes(cchDest), pvSrc, cchCount * sizeof(wchar_t));
}

OvBool OvMemMove(void* pvDest, u64 cchDest, const void* pvSrc, u64 cchCount) {
  if (cchCount == 0) return 1;
  if (pvDest != nullptr && pvSrc != nullptr && cchCount <= cchDest) {
    memmove(pvDest, pvSrc, cchCount);
    return 1;
  }
  OV_LOG_FAILED("OvMemMove", "NULL == pvDest || NULL == pvSrc || cchDest < cchCount");
  return 0;
}

OvBool OvWMemMove(wchar_t* pvDest, u64 cchDest, const wchar_t* pvSrc, u64 cchCount) {
  if (cchCount > kMaxWideUnits) {
    OV_LOG_FAILED("OvMemMove", "NULL == pvDest || NULL == pvSrc || cchDest < cchCount");
    return 0;
  }
  return OvMemMove(pvDest, WideBytes(cchDest), pvSrc, cchCount * sizeof(wchar_t));
}

u32 OvCopyOutUnits(const void* pSrc, u32 count, void* pDest, u32* pLen, u32 unit) {
  if (pLen == nullptr) return OV_E_INVALID_PARAM;
  if (pDest == nullptr) {
    *pLen = count;
    return OV_OK;
  }
  if (*pLen < count) {
    *pLen = count;
    return OV_E_BUFFER_TOO_SMALL;
  }
  // Sizes are 32-bit throughout the library; a byte count beyond that
  // cannot come from a real caller buffer.
  const u64 bytes = static_cast<u64>(count) * unit;
  if (bytes > UINT32_MAX) return OV_E_LENGTH;
  const u32 rc = OvMemCpy(pDest, static_cast<u64>(*pLen) * unit, pSrc, bytes);
  if (rc != OV_OK) return rc;
  *pLen = count;
  return OV_OK;
}

u32 OvCopyOut(const void* pSrc, u32 count, void* pDest, u32* pLen) {
  return OvCopyOutUnits(pSrc, count, pDest, pLen, 1);
}

u32 OvCopyOutString(const void* pSrc, u32 n, void* pDest, u32* pLen) {
  if (pLen == nullptr) return OV_E_INVALID_PARAM;
  if (n == UINT32_MAX) return OV_E_LENGTH;  // n + 1 would wrap to 0
  const u32 needed = n + 1;
  if (pDest == nullptr) {
    *pLen = needed;
    return OV_OK;
  }
  if (*pLen < needed) {
    *pLen = needed;
    return OV_E_BUFFER_TOO_SMALL;
  }
  const u32 rc = OvMemCpy(pDest, *pLen, pSrc, n);
  if (rc != OV_OK) return rc;
  static_cast<u8*>(pDest)[n] = 0;
  *pLen = needed;
  return OV_OK;
}

u32 OvBufAlloc(void** ppOut, const void* pSrc, u32 size) {
  if (ppOut == nullptr) return OV_E_INVALID_PARAM;
  *ppOut = malloc(size == 0 ? 1 : size);
  if (*ppOut == nullptr) return OV_E_NO_MEMORY;
  if (pSrc != nullptr) {
    memcpy(*ppOut, pSrc, size);
  } else {
    OvMemSet(*ppOut, 0, size);
  }
  return OV_OK;
}

u32 OvBufGrow(void** ppBuf, u32* pCapacity, u32 size) {
  if (ppBuf == nullptr || pCapacity == nullptr || size == 0) return OV_E_INVALID_PARAM;
  if (*ppBuf == nullptr) {
    const u32 rc = OvBufAlloc(ppBuf, nullptr, size);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
    *pCapacity = size;
    return OV_OK;
  }
  if (size <= *pCapacity) return OV_OK;
  void* p = realloc(*ppBuf, size);
  if (p == nullptr) return OV_E_NO_MEMORY;
  OvMemSet(p, 0, size);
  *ppBuf = p;
  *pCapacity = size;
  return OV_OK;
}

void OvBufFree(void** ppBuf) {
  if (ppBuf != nullptr && *ppBuf != nullptr) {
    free(*ppBuf);
    *ppBuf = nullptr;
  }
}

void OvMemSet(void* pv, u8 value, u64 count) {
  if (pv == nullptr || count == 0) return;
  volatile u8* first = static_cast<volatile u8*>(pv);
  do {
    s_pfnMemset(pv, value, count);
  } while (*first != value);
}

void OvMemZero(void* pv, u64 count) {
  if (pv == nullptr || count == 0) return;
  volatile u8* first = static_cast<volatile u8*>(pv);
  do {
    s_pfnMemset(pv, 0, count);
  } while (*first != 0);
}
