// Hexadecimal text and code-page conversion. Hex output is upper case,
// input either case. Code pages: 54936 (GB18030), 950 (CP950), 65001 and 0
// (UTF-8); wide text is 4-byte wchar_t converted as UTF-32LE. Size-
// negotiated outputs follow OvCopyOut: NULL output asks for the length,
// a short one gets 0xE0600005 and the needed length.
#ifndef OVCOMMON_RUNTIME_CODEPAGE_H
#define OVCOMMON_RUNTIME_CODEPAGE_H

#include <cwchar>

#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_CP_GB18030 = 54936,
  OV_CP_CP950 = 950,
  OV_CP_UTF8 = 65001,
  OV_LEN_NUL_TERMINATED = 0xFFFFFFFF, // length argument: measure the text
};

// Writes 2n upper-case digits and a NUL into pszOut (2n + 1 bytes, not
// checked); returns 2n.
u32 OvBytesToHex(const void* pvBytes, u32 n, char* pszOut);
// OvBytesToHex after skipping leading zero bytes; all zeros give "".
u32 OvBytesToHexTrim(const void* pvBytes, u32 n, char* pszOut);
// Size-negotiated hex text of 2n + 1 characters (digits and NUL).
// 0xE0600007 for n 0 or NULL bytes or length.
u32 OvBytesToHexString(const void* pvBytes, u32 n, char* pszOut, u32* pu4Len);
u32 OvBytesToHexStringW(const void* pvBytes, u32 n, wchar_t* pszOut, u32* pu4Len);
// Hex text (u4Len characters, or NUL-terminated) to length/2 bytes,
// size-negotiated. 0xE0600003 for an odd length or a non-hex character
// (the bytes converted so far and their count are kept).
u32 OvHexStringToBytes(const char* pszHex, u32 u4Len, void* pvOut, u32* pu4OutLen);
u32 OvHexStringToBytesW(const wchar_t* pszHex, u32 u4Len, void* pvOut, u32* pu4OutLen);
// Lenient and unchecked: non-hex characters count as 0, an odd last digit
// is a high nibble. Returns the bytes written (digits / 2 rounded up).
u32 OvHexToBytesLoose(const char* pszHex, void* pvOut);
// 1 when all u4Len characters (or all up to the NUL) are hex digits.
// NULL or length 0: 0; an empty NUL-terminated text: 1.
u32 OvIsHexString(const char* pszText, u32 u4Len);
u32 OvIsHexStringW(const wchar_t* pszText, u32 u4Len);

// Converts all u4InBytes between two iconv encodings into at most u4OutCap
// bytes (the output is not terminated). 0xE0600007 for an unknown pair,
// 0xE0600005 when the output is full, 0xE0600003 for bad input.
u32 OvIconv(const char* pszFrom, const char* pszTo, const void* pvIn, u32 u4InBytes,
            void* pvOut, u32 u4OutCap);
// NUL-terminated text between code pages; *pu4Len in bytes. The query
// answers the upper bound (length + 1) x 4, success the exact length with
// its NUL. Equal code pages copy the text as it is.
u32 OvCodePageConvert(const char* pszText, i32 i4FromCp, i32 i4ToCp, char* pszOut,
                      u32* pu4Len);
// To wide text; *pu4Len in characters (query: length + 1).
u32 OvCodePageToWide(const char* pszText, i32 i4FromCp, wchar_t* pszOut, u32* pu4Len);
// From wide text; *pu4Len in bytes (query: (length + 1) x 4).
u32 OvWideToCodePage(const wchar_t* pszText, i32 i4ToCp, char* pszOut, u32* pu4Len);

#endif
