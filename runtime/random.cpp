#include "ovcommon/runtime/random.h"

#include <cstdio>
#include <utility>

#include "ovcommon/crypto/rand.h"
#include "ovcommon/runtime/mem.h"
#include "runtime/random_internal.h"

namespace {
// A working generator gives 64 zeros in a row with probability 2^-512.
constexpr int kMaxDrawsPerByte = 64;
}  // namespace

void OvRandomBytes(void* pvBuf, u32 u4Count) { TinyRandBytesSeeded(pvBuf, u4Count); }

u32 OvRandomNonZeroFill(void* pvBuf, u32 u4Count) {
  if (pvBuf == nullptr || u4Count == 0) return OV_E_INVALID_PARAM;
  bool failed = TinyRandBytesSeeded(pvBuf, u4Count) != OV_OK;
  u8* p = static_cast<u8*>(pvBuf);
  for (u32 i = 0; i < u4Count; i++) {
    for (int draws = 0; p[i] == 0 && draws < kMaxDrawsPerByte; draws++) {
      if (TinyRandBytes(&p[i], 1) != OV_OK) {
        failed = true;
        break;
      }
    }
    failed = failed || p[i] == 0;
  }
  return failed ? OV_E_RANDOM : OV_OK;
}

void OvRandomNonZeroBytes(void* pvBuf, u32 u4Count) { OvRandomNonZeroFill(pvBuf, u4Count); }

void OvRandomPermutation(u8* pbBuf, u32 u4Count) {
  const u32 n = u4Count & 0xFF;
  if (pbBuf == nullptr || n == 0) return;
  u8 stir[16];
  // An unseeded pool's output must not come back counted as entropy.
  if (TinyRandBytesSeeded(stir, sizeof(stir)) == OV_OK) TinyRandAdd(stir, sizeof(stir));
  OvMemZero(stir, sizeof(stir));
  for (u32 i = 0; i < n; i++) pbBuf[i] = static_cast<u8>(i + 1);
  for (u32 i = n; i >= 1; i--) {
    u8 x = 0;
    TinyRandBytes(&x, 1);
    const u32 j = x % i;
    if (j != i - 1) std::swap(pbBuf[j], pbBuf[i - 1]);
  }
}

void OvCreateGuidString(char* pszBuf, u32 u4Capacity) {
  OvMemSet(pszBuf, 0, u4Capacity);
  u8 b[16];
  if (pszBuf == nullptr || u4Capacity <= 36 || TinyRandBytesSeeded(b, sizeof(b)) != OV_OK) return;
  snprintf(pszBuf, u4Capacity, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
           b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}
