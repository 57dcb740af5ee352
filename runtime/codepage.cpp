// Code-page conversion through iconv.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "ovcommon/runtime/codepage.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/strutil.h"

namespace {

const char kWideName[] = "UTF-32LE";
constexpr u32 kStackCopy = 4096;

const char* CodePageName(i32 cp) {
  switch (cp) {
    case OV_CP_GB18030: return "GB18030";
    case OV_CP_CP950: return "CP950";
    case OV_CP_UTF8:
    case 0: return "UTF-8";
    default: return nullptr;
  }
}

// Refuses counts that pass 32 bits once scaled.
bool Scaled(u32 units, u32 scale, u32* pOut) {
  const u64 v = static_cast<u64>(units) * scale;
  if (v > UINT32_MAX) return false;
  *pOut = static_cast<u32>(v);
  return true;
}

size_t Measure(const char* p, size_t cap) { return strnlen(p, cap); }
size_t Measure(const wchar_t* p, size_t cap) { return wcsnlen(p, cap); }

// Settles the caller's length after a conversion: the bound after a short
// output, the exact terminated length after success. Other failures keep
// it and are logged.
template <typename C>
u32 Settle(u32 rc, u32 need, const C* pOut, u32* pu4Len) {
  if (rc == OV_E_BUFFER_TOO_SMALL) {
    *pu4Len = need;
  } else if (rc == OV_OK) {
    *pu4Len = static_cast<u32>(Measure(pOut, *pu4Len)) + 1;
  } else {
    OV_LOG_RESULT(rc);
  }
  return rc;
}

}  // namespace

u32 OvIconv(const char* pszFrom, const char* pszTo, const void* pvIn, u32 u4InBytes,
            void* pvOut, u32 u4OutCap) {
  if (pszFrom == nullptr || pszTo == nullptr || (pvIn == nullptr && u4InBytes > 0) ||
      (pvOut == nullptr && u4OutCap > 0)) {
    return OV_E_INVALID_PARAM;
  }
  iconv_t cd = iconv_open(pszTo, pszFrom);
  if (cd == reinterpret_cast<iconv_t>(-1)) return OV_E_INVALID_PARAM;

  // iconv takes a non-constant input pointer: convert from a copy, on the
  // stack when it is small.
  char stackCopy[kStackCopy];
  char* heapCopy = nullptr;
  char* copy = stackCopy;
  if (u4InBytes < kStackCopy) {
    if (u4InBytes > 0) memcpy(stackCopy, pvIn, u4InBytes);
  } else {
    const u32 rc = OvBufAllocT(&heapCopy, pvIn, u4InBytes);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      iconv_close(cd);
      return rc;
    }
    copy = heapCopy;
  }

  char* in = copy;
  size_t inLeft = u4InBytes;
  char* out = static_cast<char*>(pvOut);
  size_t outLeft = u4OutCap;
  const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
  const int err = errno;
  u32 rc = OV_OK;
  if (r == static_cast<size_t>(-1)) {
    // Only a conversion that ran out of room is a short output.
    rc = err == E2BIG ? OV_E_BUFFER_TOO_SMALL : OV_E_FAILED;
  } else if (inLeft != 0) {
    rc = OV_E_FAILED;
  }
  iconv_close(cd);
  OvBufFreeT(&heapCopy);
  return rc;
}

u32 OvCodePageConvert(const char* pszText, i32 i4FromCp, i32 i4ToCp, char* pszOut,
                      u32* pu4Len) {
  const char* from = CodePageName(i4FromCp);
  const char* to = CodePageName(i4ToCp);
  const u32 n = OvStrLen(pszText);
  if (n == 0 || from == nullptr || to == nullptr || pu4Len == nullptr) return OV_E_INVALID_PARAM;
  if (n == UINT32_MAX) return OV_E_LENGTH;
  const u32 inBytes = n + 1;  // the terminator is converted with the text
  if (i4FromCp == i4ToCp) return OvCopyOut(pszText, inBytes, pszOut, pu4Len);
  u32 need = 0;
  if (!Scaled(inBytes, 4, &need)) return OV_E_LENGTH;
  if (pszOut == nullptr) {
    *pu4Len = need;
    return OV_OK;
  }
  const u32 rc = OvIconv(from, to, pszText, inBytes, pszOut, *pu4Len);
  return Settle(rc, need, pszOut, pu4Len);
}

u32 OvCodePageToWide(const char* pszText, i32 i4FromCp, wchar_t* pszOut, u32* pu4Len) {
  const char* from = CodePageName(i4FromCp);
  const u32 n = OvStrLen(pszText);
  if (n == 0 || from == nullptr || pu4Len == nullptr) return OV_E_INVALID_PARAM;
  if (n == UINT32_MAX) return OV_E_LENGTH;
  const u32 need = n + 1;
  if (pszOut == nullptr) {
    *pu4Len = need;
    return OV_OK;
  }
  // A capacity beyond 32 bits of bytes is cut to what iconv can be given.
  u32 capBytes = 0;
  if (!Scaled(*pu4Len, sizeof(wchar_t), &capBytes)) capBytes = UINT32_MAX & ~3u;
  const u32 rc = OvIconv(from, kWideName, pszText, n + 1, pszOut, capBytes);
  return Settle(rc, need, pszOut, pu4Len);
}

u32 OvWideToCodePage(const wchar_t* pszText, i32 i4ToCp, char* pszOut, u32* pu4Len) {
  const char* to = CodePageName(i4ToCp);
  const u32 n = OvWcsLen(pszText);
  if (n == 0 || to == nullptr || pu4Len == nullptr) return OV_E_INVALID_PARAM;
  u32 need = 0;
  if (n == UINT32_MAX || !Scaled(n + 1, sizeof(wchar_t), &need)) return OV_E_LENGTH;
  if (pszOut == nullptr) {
    *pu4Len = need;
    return OV_OK;
  }
  const u32 rc = OvIconv(kWideName, to, pszText, need, pszOut, *pu4Len);
  return Settle(rc, need, pszOut, pu4Len);
}
