// Small text tools: wildcard matching, blank and character-set scanners,
// constant lookup tables, a size-negotiated string copy-out and the USB
// vendor/product id parser.
#ifndef OVCOMMON_RUNTIME_TEXTSCAN_H
#define OVCOMMON_RUNTIME_TEXTSCAN_H

#include <cwchar>

#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_NAME_ROW_CCH = 32,
  OV_PAIR_END = 0xFFFFFFFF, // the end row of a pair table and "not found"
};

// A row of an id-to-name table; the table ends with a row of empty name.
struct NameTableRow {
  u32 id;
  char name[OV_NAME_ROW_CCH];
};

// A row of a key-to-value table; the table ends with {OV_PAIR_END, OV_PAIR_END}.
struct PairTableRow {
  u32 key;
  u32 value;
};

// 1 when the whole text matches the whole pattern, else 0. Patterns know
// "?", "*", sets "[...]" with "^" and ranges "a-z", and "\" as escape.
// u4FoldCase compares letters through tolower. Reads only the given lengths.
u32 OvWildcardMatchN(const char* pszPattern, u32 cchPattern, const char* pszText, u32 cchText,
                     u32 u4FoldCase);
// OvWildcardMatchN on NUL-terminated texts; 0 when either is NULL.
u32 OvWildcardMatch(const char* pszPattern, const char* pszText, u32 u4FoldCase);

// The first character that is not a blank (codes 1 to 32); NULL for NULL.
const char* OvSkipBlanks(const char* psz);
const wchar_t* OvSkipBlanksW(const wchar_t* psz);
// The first character of the text that is in the set; NULL when none, or
// when the text or the set is empty.
const char* OvStrFindAny(const char* psz, const char* pszSet);
const wchar_t* OvWcsFindAny(const wchar_t* psz, const wchar_t* pszSet);
// Characters before the first line feed, carriage return or NUL.
u32 OvLineLength(const char* psz);
u32 OvLineLengthW(const wchar_t* psz);

// The name of the first row with the id, or NULL.
const char* OvIdToName(u32 u4Id, const NameTableRow* pTable);
// The id of the first row whose name equals pszName exactly, or -1.
i32 OvNameToId(const char* pszName, const NameTableRow* pTable);
// The value of the first row with the key, or OV_PAIR_END.
u32 OvMapLookup(u32 u4Key, const PairTableRow* pTable);
// The key of the first row with the value, or OV_PAIR_END.
u32 OvMapReverseLookup(u32 u4Value, const PairTableRow* pTable);

// Size-negotiated copy of a text with its NUL (length + 1 bytes).
u32 OvStrCopyOut(const char* pszText, char* pszOut, u32* pu4Len);
// Finds "vid_XXXX" and, after it, "pid_XXXX" (any case) in device-id text:
// 1 and *pu4Ids = vendor << 16 | product when both are found. With only the
// vendor part: 0 and the vendor id in *pu4Ids.
u32 OvParseVidPid(const char* pszText, u32* pu4Ids);

#endif
