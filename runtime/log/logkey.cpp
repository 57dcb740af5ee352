// The log file's checksum and the derivation of its record key.
#include <cstring>

#include "ovcommon/crypto/digest.h"
#include "ovcommon/runtime/filelog.h"
#include "ovcommon/runtime/mem.h"

// The salt is a build setting: files are readable only under the salt they
// were written with.
#ifndef OV_LOG_KEY_SALT
#error "OV_LOG_KEY_SALT must be defined by the build"
#endif

u32 LogChecksum(const void* pvData, u32 u4Len) {
  const u8* p = static_cast<const u8*>(pvData);
  u32 h = 0;
  for (u32 i = 0; i < u4Len; i++) h = ((h >> 13) | (h << 19)) + p[i];
  return h;
}

u32 DeriveLogKey(const u8* pbId, u32 u4IdLen, u8* pbOut, u32* pu4OutLen) {
  if (pbId == nullptr || pbOut == nullptr || pu4OutLen == nullptr || u4IdLen < 16 ||
      *pu4OutLen < OV_FILELOG_DERIVED_LEN) {
    return 0;
  }
  static const char kSalt[] = OV_LOG_KEY_SALT;
  u8 a[20], b[20], c[20];
  u8 mix[60];
  if (OvHashDigest(OV_HASH_SHA1, pbId, 16, a) != 20 ||
      OvHashDigest(OV_HASH_SHA1, kSalt, sizeof(kSalt) - 1, b) != 20) {
    return 0;
  }
  // A (16 bytes), B (14 bytes), A, B.
  memcpy(mix, a, 16);
  memcpy(mix + 16, b + 6, 14);
  memcpy(mix + 30, mix, 30);
  const bool ok = OvHashDigest(OV_HASH_SHA1, mix, sizeof(mix), c) == 20;
  if (ok) {
    memcpy(pbOut, c, 20);
    memcpy(pbOut + 20, a + 12, 4);
    *pu4OutLen = OV_FILELOG_DERIVED_LEN;
  }
  OvMemZero(a, sizeof(a));
  OvMemZero(b, sizeof(b));
  OvMemZero(c, sizeof(c));
  OvMemZero(mix, sizeof(mix));
  return ok ? 1 : 0;
}
