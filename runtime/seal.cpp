#include "ovcommon/runtime/seal.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "crypto/byteorder.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/symm.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

// The markers are build settings, so that each deployment can keep its own.
#if !defined(OV_SEAL_KEY_MARKER) || !defined(OV_SEAL_BLOCK_MARKER)
#error "OV_SEAL_KEY_MARKER and OV_SEAL_BLOCK_MARKER must be defined by the build"
#endif

namespace {

constexpr u32 kTagData = 17;
constexpr u32 kTagBlock = 34;
constexpr u32 kMarkerLen = 8;
constexpr u32 kHalfKey = 12;
constexpr u32 kKeyLen = 2 * kHalfKey;
constexpr u32 kSha1Len = 20;
constexpr u32 kTimeFields = 9;
constexpr u8 kEnd[4] = {'E', 'n', 'd', 0};

constexpr char kKeyMarker[] = OV_SEAL_KEY_MARKER;
constexpr char kBlockMarker[] = OV_SEAL_BLOCK_MARKER;
static_assert(sizeof(kKeyMarker) == kMarkerLen + 1 && sizeof(kBlockMarker) == kMarkerLen + 1,
              "the seal markers are 8 bytes each");
static_assert(kMarkerLen + 4 * kTimeFields + sizeof(kEnd) == OV_SEAL_BLOCK_LEN);

// Three-key triple DES key: SHA-1 of the key marker, then SHA-1 of the data,
// 12 bytes of each.
bool MakeKey(const u8* pbData, u32 u4Len, u8* pbKey) {
  u8 h[kSha1Len];
  bool ok = OvHashDigest(OV_HASH_SHA1, kKeyMarker, kMarkerLen, h) == kSha1Len;
  if (ok) memcpy(pbKey, h, kHalfKey);
  ok = ok && OvHashDigest(OV_HASH_SHA1, pbData, u4Len, h) == kSha1Len;
  if (ok) memcpy(pbKey + kHalfKey, h, kHalfKey);
  OvMemZero(h, sizeof(h));
  return ok;
}

// struct tm begins with these nine fields, in this order.
void StoreTime(u8* p, const struct tm& t) {
  const int f[kTimeFields] = {t.tm_sec,  t.tm_min,  t.tm_hour, t.tm_mday, t.tm_mon,
                              t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
  for (u32 i = 0; i < kTimeFields; i++) ov::StoreLe32(p + 4 * i, static_cast<u32>(f[i]));
}

struct tm LoadTime(const u8* p) {
  int f[kTimeFields];
  for (u32 i = 0; i < kTimeFields; i++) f[i] = static_cast<i32>(ov::LoadLe32(p + 4 * i));
  struct tm t {};
  t.tm_sec = f[0];
  t.tm_min = f[1];
  t.tm_hour = f[2];
  t.tm_mday = f[3];
  t.tm_mon = f[4];
  t.tm_year = f[5];
  t.tm_wday = f[6];
  t.tm_yday = f[7];
  t.tm_isdst = f[8];
  return t;
}

}  // namespace

u32 SealMessage(const u8* pbData, u32 u4DataLen, u8* pbOut, u32* pu4Len) {
  if (pbData == nullptr || pu4Len == nullptr || u4DataLen < OV_SEAL_MIN_DATA || u4DataLen > INT32_MAX) {
    return 0;
  }
  u8 key[kKeyLen];
  u8 block[OV_SEAL_BLOCK_LEN];
  u8 sealed[OV_SEAL_BLOCK_LEN];
  bool ok = MakeKey(pbData, u4DataLen, key);
  // localtime_r: localtime's shared result races with other threads.
  const time_t now = time(nullptr);
  struct tm t {};
  ok = ok && localtime_r(&now, &t) != nullptr;
  if (ok) {
    memcpy(block, kBlockMarker, kMarkerLen);
    StoreTime(block + kMarkerLen, t);
    memcpy(block + kMarkerLen + 4 * kTimeFields, kEnd, sizeof(kEnd));
    u32 len = sizeof(sealed);
    ok = OvSymmEcbEncrypt(OV_SYMM_3DES_3KEY, key, block, sizeof(block), sealed, &len) == OV_OK &&
         len == sizeof(sealed);
  }
  OvMemZero(key, sizeof(key));
  OvMemZero(block, sizeof(block));
  if (!ok) return 0;

  const u32 total = u4DataLen + OV_SEAL_OVERHEAD;
  if (pbOut == nullptr) {
    *pu4Len = total;
    return 1;
  }
  if (total > *pu4Len) return 0;
  ov::StoreLe32(pbOut, kTagData);
  ov::StoreLe32(pbOut + 4, u4DataLen);
  memcpy(pbOut + 8, pbData, u4DataLen);
  ov::StoreLe32(pbOut + 8 + u4DataLen, kTagBlock);
  ov::StoreLe32(pbOut + 12 + u4DataLen, OV_SEAL_BLOCK_LEN);
  memcpy(pbOut + 16 + u4DataLen, sealed, sizeof(sealed));
  *pu4Len = total;
  return 1;
}

bool CheckSealedMessage(const u8* pbMessage, i32 i4Len) {
  // n sits at offset 4 and m right after the data: both need 16 + n bytes.
  if (pbMessage == nullptr || i4Len < 16) return false;
  const u64 size = static_cast<u64>(i4Len);
  const u32 n = ov::LoadLe32(pbMessage + 4);
  if (n < OV_SEAL_MIN_DATA || 16 + static_cast<u64>(n) > size) return false;
  // Any other m would leave part of the block unwritten.
  const u32 m = ov::LoadLe32(pbMessage + 12 + n);
  if (m != OV_SEAL_BLOCK_LEN || 16 + static_cast<u64>(n) + m > size) return false;

  u8 key[kKeyLen];
  u8 block[OV_SEAL_BLOCK_LEN] = {};
  u32 len = sizeof(block);
  bool ok = MakeKey(pbMessage + 8, n, key) &&
            OvSymmEcbDecrypt(OV_SYMM_3DES_3KEY, key, pbMessage + 16 + n, m, block, &len) == OV_OK &&
            len == sizeof(block) && memcmp(block, kBlockMarker, kMarkerLen) == 0;
  if (ok) {
    struct tm t = LoadTime(block + kMarkerLen);
    const time_t sealedAt = mktime(&t);
    const time_t now = time(nullptr);
    ok = sealedAt <= now && now - sealedAt <= static_cast<time_t>(OV_SEAL_WINDOW);
  }
  OvMemZero(key, sizeof(key));
  OvMemZero(block, sizeof(block));
  return ok;
}

u32 FillRandBytes(void* pvBuf, i32 i4Count) {
  if (pvBuf == nullptr) return 0;
  u8* p = static_cast<u8*>(pvBuf);
  // r * 255 / 2^31 in 64 bits: 0 to 254 for r up to RAND_MAX = 2^31 - 1.
  for (i32 i = 0; i < i4Count; i++) p[i] = static_cast<u8>((static_cast<u64>(rand()) * 255) >> 31);
  return 1;
}
