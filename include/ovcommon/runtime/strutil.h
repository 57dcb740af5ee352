// NULL-tolerant comparisons, lengths, tokenising and case changes for
// narrow and wide (4-byte wchar_t) text. A NULL pointer counts as an empty
// text or range. They never log and never allocate.
#ifndef OVCOMMON_RUNTIME_STRUTIL_H
#define OVCOMMON_RUNTIME_STRUTIL_H

#include <cwchar>

#include "ovcommon/runtime/types.h"

// Byte-wise comparison. An empty range (NULL or length 0) sorts first; the
// first differing pair gives a[i] - b[i] as unsigned bytes; equal prefixes
// compare by length (the difference, saturated to the i32 range).
i32 OvMemCmp(const void* pvA, u32 cbA, const void* pvB, u32 cbB);
// As OvMemCmp, but bytes equal after toupper count as equal; the result is
// the difference of the bytes as they stand.
i32 OvMemICmp(const void* pvA, u32 cbA, const void* pvB, u32 cbB);
i32 OvStrCmp(const char* pszA, const char* pszB);
i32 OvStrICmp(const char* pszA, const char* pszB);
i32 OvWcsCmp(const wchar_t* pszA, const wchar_t* pszB);
i32 OvWcsICmp(const wchar_t* pszA, const wchar_t* pszB);

// Lengths in units; 0 for NULL. The N forms read no further than n units.
u32 OvStrLen(const char* psz);
u32 OvWcsLen(const wchar_t* psz);
u32 OvStrNLen(const char* psz, u32 n);
u32 OvWcsNLen(const wchar_t* psz, u32 n);

// strtok_r; NULL when pszDelims or ppSave is NULL, or when pszText is NULL
// and nothing was started (*ppSave NULL).
char* OvStrTok(char* pszText, const char* pszDelims, char** ppSave);

// Change the first min(length, n) units in place and return the text. Wide
// units outside -128..255 stay as they are.
char* OvStrUpper(char* psz, u64 n);
char* OvStrLower(char* psz, u64 n);
wchar_t* OvWcsUpper(wchar_t* psz, u64 n);
wchar_t* OvWcsLower(wchar_t* psz, u64 n);

#endif
