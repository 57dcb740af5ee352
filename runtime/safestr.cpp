#include "ovcommon/runtime/safestr.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "ovcommon/runtime/log.h"

namespace {

size_t Len(const char* s) { return strlen(s); }
size_t Len(const wchar_t* s) { return wcslen(s); }
size_t NLen(const char* s, size_t n) { return strnlen(s, n); }
size_t NLen(const wchar_t* s, size_t n) { return wcsnlen(s, n); }

template <typename C>
OvBool Copy(const char* func, C* dest, u64 cch, const C* src) {
  if (cch == 0 || dest == nullptr || src == nullptr) {
    OV_LOG_FAILED(func, "paramters are invalid");
    return 0;
  }
  u64 n = Len(src);
  const bool fits = n <= cch - 1;
  if (!fits) {
    OV_LOG_FAILED(func, "srclen > (cchDest-1)");
    n = cch - 1;
  }
  memcpy(dest, src, n * sizeof(C));
  dest[n] = 0;
  return fits ? 1 : 0;
}

template <typename C>
OvBool Cat(const char* func, C* dest, u64 cch, const C* src) {
  if (cch == 0 || dest == nullptr || src == nullptr) {
    OV_LOG_FAILED(func, "paramters are invalid");
    return 0;
  }
  if (src[0] == 0) return 1;
  // Measure no further than the capacity: an unterminated destination
  // must not be read past its end.
  const u64 dstlen = NLen(dest, cch);
  if (cch <= dstlen) {
    OV_LOG_FAILED(func, "cchDest <= dstlen");
    return 0;
  }
  const u64 room = cch - dstlen - 1;
  u64 n = Len(src);
  const bool fits = n <= room;
  if (!fits) {
    OV_LOG_FAILED(func, "srclen > (cchDest - dstlen - 1)");
    n = room;
  }
  memcpy(dest + dstlen, src, n * sizeof(C));
  dest[dstlen + n] = 0;
  return fits ? 1 : 0;
}

}  // namespace

OvBool OvStrCopy(char* pszDest, u64 cchDest, const char* pszSrc) {
  return Copy("OvStrCopy", pszDest, cchDest, pszSrc);
}

OvBool OvWcsCopy(wchar_t* pszDest, u64 cchDest, const wchar_t* pszSrc) {
  return Copy("OvWcsCopy", pszDest, cchDest, pszSrc);
}

OvBool OvStrCat(char* pszDest, u64 cchDest, const char* pszSrc) {
  return Cat("OvStrCat", pszDest, cchDest, pszSrc);
}

OvBool OvWcsCat(wchar_t* pszDest, u64 cchDest, const wchar_t* pszSrc) {
  return Cat("OvWcsCat", pszDest, cchDest, pszSrc);
}

OvBool OvStrVPrintf(char* pszDest, u64 cchDest, const char* pszFormat, va_list args) {
  if (cchDest == 0 || pszDest == nullptr || pszFormat == nullptr) {
    OV_LOG_FAILED("OvStrVPrintf", "paramters are invalid");
    return 0;
  }
  const int r = vsnprintf(pszDest, cchDest, pszFormat, args);
  if (r >= 0 && static_cast<u64>(r) < cchDest) return 1;
  pszDest[cchDest - 1] = 0;
  OV_LOG_FAILED("OvStrVPrintf", "buffer may be too small");
  return 0;
}

OvBool OvWcsVPrintf(wchar_t* pszDest, u64 cchDest, const wchar_t* pszFormat, va_list args) {
  if (cchDest == 0 || pszDest == nullptr || pszFormat == nullptr) {
    OV_LOG_FAILED("OvWcsVPrintf", "paramters are invalid");
    return 0;
  }
  const int r = vswprintf(pszDest, cchDest, pszFormat, args);
  if (r >= 0 && static_cast<u64>(r) < cchDest) return 1;
  pszDest[cchDest - 1] = 0;
  OV_LOG_FAILED("OvWcsVPrintf", "buffer may be too small");
  return 0;
}

OvBool OvStrPrintf(char* pszDest, u64 cchDest, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  const OvBool ok = OvStrVPrintf(pszDest, cchDest, pszFormat, args);
  va_end(args);
  return ok;
}

OvBool OvWcsPrintf(wchar_t* pszDest, u64 cchDest, const wchar_t* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  const OvBool ok = OvWcsVPrintf(pszDest, cchDest, pszFormat, args);
  va_end(args);
  return ok;
}
