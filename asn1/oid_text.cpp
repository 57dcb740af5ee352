#include <cstdlib>
#include <cstring>

#include "asn1/oid_internal.h"
#include "ovcommon/runtime/result.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/strutil.h"

namespace {

// One arc as base-128 groups, most significant first; false when the room
// runs out (checked before each octet).
bool PutArc(u64 v, u8* content, u32 cap, u32* len) {
  u32 groups = 1;
  while (groups < 10 && (v >> (7 * groups)) != 0) ++groups;
  for (u32 g = groups; g-- > 0;) {
    if (*len >= cap) return false;
    content[(*len)++] = static_cast<u8>(((v >> (7 * g)) & 0x7F) | (g > 0 ? 0x80 : 0));
  }
  return true;
}

// strtol of one arc; a non-number is 0. Negative arcs and arcs of 2^31 or
// more cannot come back out of the 32-bit text conversion.
bool ReadArc(const char* token, u64* v) {
  const long n = strtol(token, nullptr, 10);
  if (n < 0 || n > INT32_MAX) return false;
  *v = static_cast<u64>(n);
  return true;
}

}  // namespace

u32 OvOidTextToContent(const char* text, u32 maxChars, u8* content, u32 cap, u32* len) {
  if (text == nullptr || content == nullptr || len == nullptr || maxChars > 255) return OV_E_INVALID_PARAM;
  char work[256];
  OvStrCopy(work, static_cast<u64>(maxChars) + 1, text);
  char* save = nullptr;
  const char* first = OvStrTok(work, ".", &save);
  const char* second = first != nullptr ? OvStrTok(nullptr, ".", &save) : nullptr;
  u64 a = 0, b = 0;
  if (second == nullptr || !ReadArc(first, &a) || !ReadArc(second, &b)) return OV_E_FAILED;
  if (a > 2 || (a < 2 && b > 39)) return OV_E_FAILED;
  u32 n = 0;
  if (!PutArc(40 * a + b, content, cap, &n)) return OV_E_FAILED;
  for (const char* t = OvStrTok(nullptr, ".", &save); t != nullptr; t = OvStrTok(nullptr, ".", &save)) {
    u64 v = 0;
    if (!ReadArc(t, &v) || !PutArc(v, content, cap, &n)) return OV_E_FAILED;
  }
  *len = n;
  return OV_OK;
}
