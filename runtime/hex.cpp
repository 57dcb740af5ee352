// Bytes to hexadecimal text and back, narrow and wide.
#include <cwchar>

#include "ovcommon/runtime/codepage.h"
#include "ovcommon/runtime/strutil.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

// The value of a hex digit, or -1. Wide units may hold any 32-bit value.
template <typename C>
int HexValue(C c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

u32 Measure(const char* psz) { return OvStrLen(psz); }
u32 Measure(const wchar_t* psz) { return OvWcsLen(psz); }

template <typename C>
void WriteHex(const u8* pb, u32 n, C* out) {
  for (u32 i = 0; i < n; ++i) {
    out[2 * i] = static_cast<C>(kDigits[pb[i] >> 4]);
    out[2 * i + 1] = static_cast<C>(kDigits[pb[i] & 0x0F]);
  }
  out[2 * static_cast<u64>(n)] = 0;
}

template <typename C>
u32 ToHexString(const void* pvBytes, u32 n, C* out, u32* pu4Len) {
  if (n == 0 || pvBytes == nullptr || pu4Len == nullptr) return OV_E_INVALID_PARAM;
  if (n > (UINT32_MAX - 1) / 2) return OV_E_LENGTH;  // 2n + 1 would not fit
  const u32 need = 2 * n + 1;
  if (out == nullptr) {
    *pu4Len = need;
    return OV_OK;
  }
  if (*pu4Len < need) {
    *pu4Len = need;
    return OV_E_BUFFER_TOO_SMALL;
  }
  WriteHex(static_cast<const u8*>(pvBytes), n, out);
  *pu4Len = need;
  return OV_OK;
}

template <typename C>
u32 FromHexString(const C* hex, u32 len, void* pvOut, u32* pu4OutLen) {
  if (len == 0 || hex == nullptr || pu4OutLen == nullptr) return OV_E_INVALID_PARAM;
  if (len == OV_LEN_NUL_TERMINATED) len = Measure(hex);
  if (len % 2 != 0) return OV_E_FAILED;
  const u32 need = len / 2;
  if (pvOut == nullptr) {
    *pu4OutLen = need;
    return OV_OK;
  }
  if (*pu4OutLen < need) {
    *pu4OutLen = need;
    return OV_E_BUFFER_TOO_SMALL;
  }
  u8* out = static_cast<u8*>(pvOut);
  *pu4OutLen = 0;
  for (u32 i = 0; i < need; ++i) {
    const int hi = HexValue(hex[2 * i]);
    const int lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return OV_E_FAILED;
    out[i] = static_cast<u8>(hi << 4 | lo);
    ++*pu4OutLen;
  }
  return OV_OK;
}

template <typename C>
u32 IsHex(const C* text, u32 len) {
  if (text == nullptr || len == 0) return 0;
  if (len == OV_LEN_NUL_TERMINATED) {
    for (; *text != 0; ++text) {
      if (HexValue(*text) < 0) return 0;
    }
    return 1;
  }
  for (u32 i = 0; i < len; ++i) {
    if (HexValue(text[i]) < 0) return 0;
  }
  return 1;
}

}  // namespace

u32 OvBytesToHex(const void* pvBytes, u32 n, char* pszOut) {
  WriteHex(static_cast<const u8*>(pvBytes), n, pszOut);
  return 2 * n;
}

u32 OvBytesToHexTrim(const void* pvBytes, u32 n, char* pszOut) {
  const u8* pb = static_cast<const u8*>(pvBytes);
  u32 skip = 0;
  while (skip < n && pb[skip] == 0) ++skip;
  return OvBytesToHex(pb + skip, n - skip, pszOut);
}

u32 OvBytesToHexString(const void* pvBytes, u32 n, char* pszOut, u32* pu4Len) {
  return ToHexString(pvBytes, n, pszOut, pu4Len);
}

u32 OvBytesToHexStringW(const void* pvBytes, u32 n, wchar_t* pszOut, u32* pu4Len) {
  return ToHexString(pvBytes, n, pszOut, pu4Len);
}

u32 OvHexStringToBytes(const char* pszHex, u32 u4Len, void* pvOut, u32* pu4OutLen) {
  return FromHexString(pszHex, u4Len, pvOut, pu4OutLen);
}

u32 OvHexStringToBytesW(const wchar_t* pszHex, u32 u4Len, void* pvOut, u32* pu4OutLen) {
  return FromHexString(pszHex, u4Len, pvOut, pu4OutLen);
}

u32 OvHexToBytesLoose(const char* pszHex, void* pvOut) {
  u8* out = static_cast<u8*>(pvOut);
  u32 count = 0;
  for (const char* p = pszHex; *p != 0; p += 2) {
    const int hi = HexValue(p[0]);
    const int lo = p[1] != 0 ? HexValue(p[1]) : 0;
    out[count++] = static_cast<u8>((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
    if (p[1] == 0) break;
  }
  return count;
}

u32 OvIsHexString(const char* pszText, u32 u4Len) { return IsHex(pszText, u4Len); }

u32 OvIsHexStringW(const wchar_t* pszText, u32 u4Len) { return IsHex(pszText, u4Len); }
