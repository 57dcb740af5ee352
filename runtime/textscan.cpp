// Blank and character-set scanners, lookup tables, copy-out, device ids.
#include "ovcommon/runtime/textscan.h"

#include <cstring>
#include <cwchar>

#include "ovcommon/runtime/codepage.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/strutil.h"

namespace {

template <typename C>
const C* SkipBlanks(const C* p) {
  if (p == nullptr) return nullptr;
  while (*p >= 1 && *p <= 32) ++p;
  return p;
}

// The scanners compare code values, so bytes above 127 count as such.
const unsigned char* Bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// The 16-bit number of the 4 characters that follow a 4-character tag.
u32 TagNumber(const char* pszTag) {
  char digits[5] = {};
  memcpy(digits, pszTag + 4, 4);
  u8 bytes[2] = {};
  OvHexToBytesLoose(digits, bytes);
  return static_cast<u32>(bytes[0]) << 8 | bytes[1];
}

}  // namespace

const char* OvSkipBlanks(const char* psz) {
  if (psz == nullptr) return nullptr;
  return reinterpret_cast<const char*>(SkipBlanks(Bytes(psz)));
}

const wchar_t* OvSkipBlanksW(const wchar_t* psz) { return SkipBlanks(psz); }

const char* OvStrFindAny(const char* psz, const char* pszSet) {
  if (psz == nullptr || pszSet == nullptr || *psz == 0 || *pszSet == 0) return nullptr;
  return strpbrk(psz, pszSet);
}

const wchar_t* OvWcsFindAny(const wchar_t* psz, const wchar_t* pszSet) {
  if (psz == nullptr || pszSet == nullptr || *psz == 0 || *pszSet == 0) return nullptr;
  return wcspbrk(psz, pszSet);
}

u32 OvLineLength(const char* psz) {
  return psz ? static_cast<u32>(strcspn(psz, "\r\n")) : 0;
}

u32 OvLineLengthW(const wchar_t* psz) {
  return psz ? static_cast<u32>(wcscspn(psz, L"\r\n")) : 0;
}

const char* OvIdToName(u32 u4Id, const NameTableRow* pTable) {
  for (const NameTableRow* row = pTable; row->name[0] != 0; ++row) {
    if (row->id == u4Id) return row->name;
  }
  return nullptr;
}

i32 OvNameToId(const char* pszName, const NameTableRow* pTable) {
  if (pszName == nullptr) return -1;
  for (const NameTableRow* row = pTable; row->name[0] != 0; ++row) {
    if (strcmp(row->name, pszName) == 0) return static_cast<i32>(row->id);
  }
  return -1;
}

u32 OvMapLookup(u32 u4Key, const PairTableRow* pTable) {
  for (const PairTableRow* row = pTable; row->key != OV_PAIR_END || row->value != OV_PAIR_END;
       ++row) {
    if (row->key == u4Key) return row->value;
  }
  return OV_PAIR_END;
}

u32 OvMapReverseLookup(u32 u4Value, const PairTableRow* pTable) {
  for (const PairTableRow* row = pTable; row->key != OV_PAIR_END || row->value != OV_PAIR_END;
       ++row) {
    if (row->value == u4Value) return row->key;
  }
  return OV_PAIR_END;
}

u32 OvStrCopyOut(const char* pszText, char* pszOut, u32* pu4Len) {
  if (pszText == nullptr) return OV_E_INVALID_PARAM;
  const size_t n = strlen(pszText);
  if (n >= UINT32_MAX) return OV_E_LENGTH;
  return OvCopyOutString(pszText, static_cast<u32>(n), pszOut, pu4Len);
}

u32 OvParseVidPid(const char* pszText, u32* pu4Ids) {
  if (pszText == nullptr || pu4Ids == nullptr || pszText[0] == 0) return 0;
  char text[4096] = {};
  OvStrCopy(text, sizeof(text), pszText);  // a longer id is searched in its first 4095 bytes
  OvStrLower(text, sizeof(text));
  const char* vid = strstr(text, "vid_");
  if (vid == nullptr || strlen(vid) < 8) return 0;
  const u32 vendor = TagNumber(vid);
  *pu4Ids = vendor;
  const char* pid = strstr(vid + 8, "pid_");
  if (pid == nullptr || strlen(pid) < 8) return 0;
  *pu4Ids = vendor << 16 | TagNumber(pid);
  return 1;
}
