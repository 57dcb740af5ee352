#include "ovcommon/runtime/strutil.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>

namespace {

template <bool kFold>
i32 Compare(const void* pvA, u32 cbA, const void* pvB, u32 cbB) {
  if (pvA == nullptr) cbA = 0;
  if (pvB == nullptr) cbB = 0;
  if (cbA == 0 && cbB == 0) return 0;
  if (cbA == 0) return -1;
  if (cbB == 0) return 1;
  const u8* a = static_cast<const u8*>(pvA);
  const u8* b = static_cast<const u8*>(pvB);
  const u32 n = cbA < cbB ? cbA : cbB;
  for (u32 i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (kFold && toupper(a[i]) == toupper(b[i])) continue;
    return static_cast<i32>(a[i]) - static_cast<i32>(b[i]);
  }
  // Saturated: a plain 32-bit difference flips sign beyond 2^31.
  const i64 diff = static_cast<i64>(cbA) - static_cast<i64>(cbB);
  if (diff > INT32_MAX) return INT32_MAX;
  if (diff < INT32_MIN) return INT32_MIN;
  return static_cast<i32>(diff);
}

// The ctype functions take unsigned char values; a plain char may be
// negative, which they do not define.
template <int (*kMap)(int)>
char* MapBytes(char* psz, u64 n) {
  if (psz == nullptr) return psz;
  for (u64 i = 0; i < n && psz[i] != 0; ++i) {
    psz[i] = static_cast<char>(kMap(static_cast<unsigned char>(psz[i])));
  }
  return psz;
}

// Units from -128 to -1 are the signed-char view of bytes 128 to 255 and
// are mapped as those bytes. wchar_t is unsigned on AArch64, so the unit is
// read as a signed 32-bit value to keep one meaning everywhere.
template <int (*kMap)(int)>
wchar_t* MapUnits(wchar_t* psz, u64 n) {
  if (psz == nullptr) return psz;
  for (u64 i = 0; i < n && psz[i] != 0; ++i) {
    const i32 c = static_cast<i32>(psz[i]);
    if (c >= 0 && c <= 255) {
      psz[i] = static_cast<wchar_t>(kMap(c));
    } else if (c >= -128 && c < 0) {
      psz[i] = static_cast<signed char>(kMap(static_cast<unsigned char>(c)));
    }
  }
  return psz;
}

const wchar_t kEmptyW[] = L"";

}  // namespace

i32 OvMemCmp(const void* pvA, u32 cbA, const void* pvB, u32 cbB) {
  return Compare<false>(pvA, cbA, pvB, cbB);
}

i32 OvMemICmp(const void* pvA, u32 cbA, const void* pvB, u32 cbB) {
  return Compare<true>(pvA, cbA, pvB, cbB);
}

i32 OvStrCmp(const char* pszA, const char* pszB) {
  return strcmp(pszA ? pszA : "", pszB ? pszB : "");
}

i32 OvStrICmp(const char* pszA, const char* pszB) {
  return strcasecmp(pszA ? pszA : "", pszB ? pszB : "");
}

i32 OvWcsCmp(const wchar_t* pszA, const wchar_t* pszB) {
  return wcscmp(pszA ? pszA : kEmptyW, pszB ? pszB : kEmptyW);
}

i32 OvWcsICmp(const wchar_t* pszA, const wchar_t* pszB) {
  return wcscasecmp(pszA ? pszA : kEmptyW, pszB ? pszB : kEmptyW);
}

u32 OvStrLen(const char* psz) { return psz ? static_cast<u32>(strlen(psz)) : 0; }

u32 OvWcsLen(const wchar_t* psz) { return psz ? static_cast<u32>(wcslen(psz)) : 0; }

u32 OvStrNLen(const char* psz, u32 n) { return psz ? static_cast<u32>(strnlen(psz, n)) : 0; }

u32 OvWcsNLen(const wchar_t* psz, u32 n) { return psz ? static_cast<u32>(wcsnlen(psz, n)) : 0; }

char* OvStrTok(char* pszText, const char* pszDelims, char** ppSave) {
  if (pszDelims == nullptr || ppSave == nullptr) return nullptr;
  if (pszText == nullptr && *ppSave == nullptr) return nullptr;
  return strtok_r(pszText, pszDelims, ppSave);
}

char* OvStrUpper(char* psz, u64 n) { return MapBytes<toupper>(psz, n); }
char* OvStrLower(char* psz, u64 n) { return MapBytes<tolower>(psz, n); }
wchar_t* OvWcsUpper(wchar_t* psz, u64 n) { return MapUnits<toupper>(psz, n); }
wchar_t* OvWcsLower(wchar_t* psz, u64 n) { return MapUnits<tolower>(psz, n); }
